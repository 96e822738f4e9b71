/*
 * Encrypts and decrypts with AES-CFB and unwraps AES-wrapped keys. Each operation picks its cipher
 * from the key length, gives the shared runner a buffer one block larger than the input, then cuts
 * the result to the bytes written. CFB reports bad arguments and failures by throwing, while
 * unwrapping answers them with an absent value.
 */
#include "core/crypto/aes_modes.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

const EVP_CIPHER *aesModeCipher(qsizetype keySize, bool wrap)
{
    static const EVP_CIPHER *cfb[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr),
                                       EVP_CIPHER_fetch(nullptr, "AES-192-CFB", nullptr),
                                       EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr)};
    static const EVP_CIPHER *wraps[3] = {EVP_CIPHER_fetch(nullptr, "AES-128-WRAP", nullptr),
                                         EVP_CIPHER_fetch(nullptr, "AES-192-WRAP", nullptr),
                                         EVP_CIPHER_fetch(nullptr, "AES-256-WRAP", nullptr)};
    // The index follows the order of both arrays: a 24-byte key gives 1, the AES-192 entry. Any
    // other length ends in null, which callers must test before use.
    const int index = keySize == 16 ? 0 : keySize == 24 ? 1 : keySize == 32 ? 2 : -1;
    if (index < 0)
        return nullptr;
    return wrap ? wraps[index] : cfb[index];
}

// Runs one whole cipher operation into `out`, which must have room for the data plus a block.
bool runAesMode(const EVP_CIPHER *cipher, bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView data,
                std::uint8_t *out, int &written)
{
    OpenSslCipherCtx ctx(EVP_CIPHER_CTX_new());
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    const auto *v = iv.isNull() ? nullptr : reinterpret_cast<const unsigned char *>(iv.data());
    int update = 0;
    int final = 0;
    // OpenSSL wants this flag set before a wrap cipher is initialised; it has no bearing on CFB.
    if (ctx)
        EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const bool ok = ctx && EVP_CipherInit_ex2(ctx.get(), cipher, k, v, encrypt ? 1 : 0, nullptr) == 1
                    && EVP_CipherUpdate(ctx.get(), out, &update, reinterpret_cast<const unsigned char *>(data.data()),
                                        int(data.size()))
                           == 1
                    && EVP_CipherFinal_ex(ctx.get(), out + update, &final) == 1;
    // A failed unwrap is an ordinary answer, so its errors must not linger in the thread's queue,
    // where later code could take them for its own.
    ERR_clear_error();
    written = update + final;
    return ok;
}

SecureBytes aesCfb(bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    const EVP_CIPHER *cipher = aesModeCipher(key.size(), false);
    if (!cipher || iv.size() != kAesBlockSize)
        throwCryptoError("AES-CFB key or IV of a wrong length");
    SecureBytes out(std::size_t(data.size()) + std::size_t(kAesBlockSize));
    int written = 0;
    if (!runAesMode(cipher, encrypt, key, iv, data, out.data(), written) || written != data.size())
        throwCryptoError("AES-CFB failed");
    // CFB keeps the length: 20 bytes in give 20 out, and the spare block is cut off here.
    return out.mid(0, std::size_t(written));
}

} // namespace

SecureBytes aesCfbDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    return aesCfb(false, key, iv, data);
}

QByteArray aesCfbEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    return aesCfb(true, key, iv, data).toByteArray();
}

std::optional<SecureBytes> aesKeyUnwrap(QByteArrayView kek, QByteArrayView wrapped)
{
    const EVP_CIPHER *cipher = aesModeCipher(kek.size(), true);
    // 24 bytes are 8 of integrity value plus the two 8-byte halves of a 16-byte key, the least
    // that can be wrapped.
    if (!cipher || wrapped.size() < 24 || wrapped.size() % 8 != 0)
        return std::nullopt;
    SecureBytes out(std::size_t(wrapped.size()) + std::size_t(kAesBlockSize));
    // Unwrapping drops the 8 integrity bytes, so 40 wrapped bytes must yield exactly 32; any other
    // count is treated as a failure.
    int written = 0;
    // A null IV asks for RFC 3394's default initial value.
    if (!runAesMode(cipher, false, kek, QByteArrayView(), wrapped, out.data(), written)
        || written != wrapped.size() - 8)
        return std::nullopt;
    return out.mid(0, std::size_t(written));
}
