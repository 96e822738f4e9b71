/*
 * Produces key streams and XORs them over data, so the same apply() both encrypts and decrypts.
 * ChaCha20 leaves the block counter and position to an OpenSSL context; Salsa20 is computed here,
 * one 64-byte block at a time, with m_used marking the next unused byte. As the position moves on
 * with the bytes processed, both sides must handle the same bytes in the same order, and starting
 * again takes a new object.
 */
#include "core/crypto/stream_ciphers.h"

#include "core/crypto/crypto_primitives.h"

#include <openssl/evp.h>

ChaCha20Stream::ChaCha20Stream(QByteArrayView key, QByteArrayView nonce)
{
    if (key.size() != 32 || nonce.size() != 12)
        throw CryptoError(QStringLiteral("ChaCha20 needs a 32-byte key and a 12-byte nonce"));
    // OpenSSL's IV is the 32-bit little-endian block counter followed by the nonce.
    unsigned char iv[16] = {};
    // Bytes 0 to 3 stay zero, which starts the counter at block 0.
    std::copy(nonce.begin(), nonce.end(), iv + 4);
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx
        || EVP_EncryptInit_ex2(m_ctx, EVP_chacha20(), reinterpret_cast<const unsigned char *>(key.data()), iv, nullptr)
               != 1)
        throw CryptoError(QStringLiteral("ChaCha20 setup failed"));
}

ChaCha20Stream::~ChaCha20Stream()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

QByteArray ChaCha20Stream::apply(QByteArrayView data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    int written = 0;
    if (!data.isEmpty()
        && EVP_EncryptUpdate(m_ctx, reinterpret_cast<unsigned char *>(out.data()), &written,
                             reinterpret_cast<const unsigned char *>(data.data()), int(data.size()))
               != 1)
        throw CryptoError(QStringLiteral("ChaCha20 failed"));
    return out;
}

namespace {

std::uint32_t littleEndian32(const char *p)
{
    const auto *b = reinterpret_cast<const std::uint8_t *>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

constexpr std::uint32_t rotl(std::uint32_t v, int n)
{
    // n must be 1 to 31; with 0 the right shift by 32 would be undefined.
    return (v << n) | (v >> (32 - n));
}

void quarterRound(std::uint32_t &a, std::uint32_t &b, std::uint32_t &c, std::uint32_t &d)
{
    // From the second line on, each reads the word the line before has just changed, so the order
    // is fixed.
    b ^= rotl(a + d, 7);
    c ^= rotl(b + a, 9);
    d ^= rotl(c + b, 13);
    a ^= rotl(d + c, 18);
}

} // namespace

Salsa20Stream::Salsa20Stream(QByteArrayView key, QByteArrayView nonce)
{
    if (key.size() != 32 || nonce.size() != 8)
        throw CryptoError(QStringLiteral("Salsa20 needs a 32-byte key and an 8-byte nonce"));
    // "expand 32-byte k" on the diagonal, the key around it, nonce and counter in the middle.
    static constexpr std::uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    m_state[0] = kSigma[0];
    for (int i = 0; i < 4; ++i)
        m_state[1 + i] = littleEndian32(key.data() + 4 * i);
    m_state[5] = kSigma[1];
    m_state[6] = littleEndian32(nonce.data());
    m_state[7] = littleEndian32(nonce.data() + 4);
    m_state[8] = 0;
    m_state[9] = 0;
    m_state[10] = kSigma[2];
    for (int i = 0; i < 4; ++i)
        m_state[11 + i] = littleEndian32(key.data() + 16 + 4 * i);
    m_state[15] = kSigma[3];
}

Salsa20Stream::~Salsa20Stream()
{
    // Writing through volatile keeps the compiler from dropping stores to an object about to die.
    volatile std::uint32_t *state = m_state.data();
    for (std::size_t i = 0; i < m_state.size(); ++i)
        state[i] = 0;
    volatile std::uint8_t *block = m_block.data();
    for (std::size_t i = 0; i < m_block.size(); ++i)
        block[i] = 0;
}

void Salsa20Stream::nextBlock()
{
    std::array<std::uint32_t, 16> x = m_state;
    for (int i = 0; i < 10; ++i) {
        // Column round, then row round.
        quarterRound(x[0], x[4], x[8], x[12]);
        quarterRound(x[5], x[9], x[13], x[1]);
        quarterRound(x[10], x[14], x[2], x[6]);
        quarterRound(x[15], x[3], x[7], x[11]);
        quarterRound(x[0], x[1], x[2], x[3]);
        quarterRound(x[5], x[6], x[7], x[4]);
        quarterRound(x[10], x[11], x[8], x[9]);
        quarterRound(x[15], x[12], x[13], x[14]);
    }
    for (int i = 0; i < 16; ++i) {
        // Adding the starting state back keeps the rounds from being run backwards to the key.
        const std::uint32_t word = x[i] + m_state[i];
        m_block[4 * i] = std::uint8_t(word);
        m_block[4 * i + 1] = std::uint8_t(word >> 8);
        m_block[4 * i + 2] = std::uint8_t(word >> 16);
        m_block[4 * i + 3] = std::uint8_t(word >> 24);
    }
    // Words 8 and 9 form one 64-bit counter; the high word moves when the low one wraps to 0.
    if (++m_state[8] == 0)
        ++m_state[9];
    m_used = 0;
}

QByteArray Salsa20Stream::apply(QByteArrayView data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // m_used starts at 64, so the first byte makes block 0. A first call with 70 bytes uses
        // that block and 6 bytes of the next, and the following call goes on at index 6.
        if (m_used == 64)
            nextBlock();
        out[i] = char(std::uint8_t(data[i]) ^ m_block[m_used++]);
    }
    return out;
}
