/*
 * Runs raw AES-128 in ECB, CBC and CTR through OpenSSL, with padding switched off throughout. The
 * free functions check key, IV and block sizes, allocate an output as long as the input and hand
 * the work to one shared routine that sets up a context per call. The block encryptor instead
 * keeps one keyed context for its lifetime, which saves the key setup on repeated single blocks.
 */
#include "core/crypto/aes128.h"

#include "core/crypto/crypto_primitives.h"

#include <openssl/evp.h>

namespace {

const unsigned char *aes128Bytes(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char *>(v.data());
}

enum class Aes128Mode { Ecb, Cbc, Ctr };

// Fetched once per process, as the other ciphers are.
EVP_CIPHER *aes128Cipher(Aes128Mode mode)
{
    // A failed fetch leaves a null that stays for the process; initialising a fresh context with
    // it fails and surfaces as a CryptoError.
    static EVP_CIPHER *ecb = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    static EVP_CIPHER *cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER *ctr = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
    switch (mode) {
    case Aes128Mode::Ecb: return ecb;
    case Aes128Mode::Cbc: return cbc;
    case Aes128Mode::Ctr: break;
    }
    return ctr;
}

void checkAes128Key(QByteArrayView key)
{
    // OpenSSL receives only a pointer to the key and reads 16 bytes whatever the view's length, so
    // a short key has to be stopped here.
    if (key.size() != kAes128KeySize)
        throwCryptoError("AES-128 key must be 16 bytes");
}

void checkWholeBlocks(QByteArrayView data)
{
    if (data.size() % kAesBlockSize != 0)
        throwCryptoError("AES data is not a whole number of blocks");
}

// One pass of a cipher without padding over all of `in`, written to `out` (in.size() bytes).
void aes128Run(Aes128Mode mode, bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView in,
               unsigned char *out)
{
    if (in.isEmpty())
        return;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    // No final call is needed: without padding the update writes everything at once, so 48 bytes
    // in must give 48 written. A size beyond int is altered by the cast and cannot pass that
    // comparison.
    const bool ok = ctx
                    && EVP_CipherInit_ex2(ctx, aes128Cipher(mode), aes128Bytes(key),
                                          iv.isEmpty() ? nullptr : aes128Bytes(iv), encrypt ? 1 : 0, nullptr)
                           == 1
                    && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
                    && EVP_CipherUpdate(ctx, out, &written, aes128Bytes(in), int(in.size())) == 1
                    && written == in.size();
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throwCryptoError("AES-128 failed");
}

} // namespace

Aes128BlockEncryptor::Aes128BlockEncryptor(QByteArrayView key)
{
    checkAes128Key(key);
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx || EVP_EncryptInit_ex2(m_ctx, aes128Cipher(Aes128Mode::Ecb), aes128Bytes(key), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(m_ctx, 0) != 1) {
        // A throwing constructor gets no destructor call, so the context is freed by hand; freeing
        // null is harmless.
        EVP_CIPHER_CTX_free(m_ctx);
        throwCryptoError("AES-128 setup failed");
    }
}

Aes128BlockEncryptor::~Aes128BlockEncryptor()
{
    EVP_CIPHER_CTX_free(m_ctx); // OpenSSL clears the key schedule
}

void Aes128BlockEncryptor::encryptBlock(const std::uint8_t *in, std::uint8_t *out)
{
    int written = 0;
    // ECB carries nothing from one block to the next, so the context needs no new setup between
    // calls.
    if (EVP_EncryptUpdate(m_ctx, out, &written, in, int(kAesBlockSize)) != 1 || written != kAesBlockSize)
        throwCryptoError("AES-128 encryption failed");
}

QByteArray aes128EcbEncrypt(QByteArrayView key, QByteArrayView blocks)
{
    checkAes128Key(key);
    checkWholeBlocks(blocks);
    QByteArray out(blocks.size(), Qt::Uninitialized);
    aes128Run(Aes128Mode::Ecb, true, key, {}, blocks, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

SecureBytes aes128EcbDecrypt(QByteArrayView key, QByteArrayView blocks)
{
    checkAes128Key(key);
    checkWholeBlocks(blocks);
    SecureBytes out(std::size_t(blocks.size()));
    aes128Run(Aes128Mode::Ecb, false, key, {}, blocks, out.data());
    return out;
}

namespace {

QByteArray aes128CbcBlocks(bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView blocks)
{
    checkAes128Key(key);
    checkWholeBlocks(blocks);
    // Must come before aes128Run, which takes an empty IV to mean that the mode has none.
    if (iv.size() != kAesBlockSize)
        throwCryptoError("AES IV must be 16 bytes");
    QByteArray out(blocks.size(), Qt::Uninitialized);
    aes128Run(Aes128Mode::Cbc, encrypt, key, iv, blocks, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

} // namespace

QByteArray aes128CbcEncryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView blocks)
{
    return aes128CbcBlocks(true, key, iv, blocks);
}

QByteArray aes128CbcDecryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView blocks)
{
    return aes128CbcBlocks(false, key, iv, blocks);
}

QByteArray aes128Ctr(QByteArrayView key, QByteArrayView firstCounterBlock, QByteArrayView data)
{
    checkAes128Key(key);
    if (firstCounterBlock.size() != kAesBlockSize)
        throwCryptoError("AES counter block must be 16 bytes");
    QByteArray out(data.size(), Qt::Uninitialized);
    // Encrypting and decrypting both XOR with the same key stream, so the flag is true either way;
    // 20 bytes use one full stream block and 4 bytes of the next.
    aes128Run(Aes128Mode::Ctr, true, key, firstCounterBlock, data, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}
