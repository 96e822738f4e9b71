/*
 * Wraps OpenSSL and libargon2 as stateless functions over byte arrays: random bytes, a
 * password-based key, a digest, a MAC and AES-256 in CBC mode. Both cipher directions run through
 * aes256Cbc, which checks sizes before a pointer reaches the library. CBC by itself does not
 * detect changed data, and no function here joins the cipher to the MAC, so a caller that needs
 * this computes hmacSha256 and compares it with constantTimeEquals.
 */
#include "core/crypto/standalone_primitives.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace StandalonePrimitives {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray aes256Cbc(const SecureBytes &key, const QByteArray &iv, const QByteArray &input, bool encrypt)
{
    // EVP takes bare pointers and reads 32 and 16 bytes from them, so a shorter key or IV would be
    // read past its end.
    if (key.size() != 32 || iv.size() != 16)
        throw std::runtime_error("AES-256-CBC needs a 32-byte key and a 16-byte IV");
    if (!encrypt && (input.isEmpty() || input.size() % 16 != 0))
        throw std::runtime_error("Ciphertext is not a whole number of blocks");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                                  reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-256-CBC initialisation failed");
    // Padding adds 1 to 16 bytes, hence the spare block: 20 bytes in give 16 from Update and 16
    // from Final, and the 36-byte buffer is cut to 32.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *outPtr = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outPtr, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), outPtr + written, &finalWritten) != 1) {
        // On decryption, Update may already have written plaintext by the time Final rejects the
        // padding.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throw std::runtime_error(encrypt ? "AES-256-CBC encryption failed" : "Invalid padding");
    }
    out.truncate(written + finalWritten);
    return out;
}

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // A count of 0 gives an empty array without asking the generator.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("Secure random source failed");
    return out;
}

SecureBytes argon2id(const SecureBytes &password, const QByteArray &salt, int iterations, int memoryKib,
                     int parallelism, int outputLength)
{
    SecureBytes out(static_cast<std::size_t>(outputLength));
    const int rc = argon2id_hash_raw(uint32_t(iterations), uint32_t(memoryKib), uint32_t(parallelism),
                                     password.data(), password.size(), salt.constData(), size_t(salt.size()),
                                     out.data(), out.size());
    // libargon2 checks the costs and lengths itself; a salt under 8 bytes, for one, ends up here.
    if (rc != ARGON2_OK)
        throw std::runtime_error(std::string("Argon2id failed: ") + argon2_error_message(rc));
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray hmacSha256(const SecureBytes &key, const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length)
        || length != 32)
        throw std::runtime_error("HMAC-SHA256 failed");
    return out;
}

QByteArray aes256CbcEncrypt(const SecureBytes &key, const QByteArray &iv, const QByteArray &plaintext)
{
    return aes256Cbc(key, iv, plaintext, true);
}

QByteArray aes256CbcDecrypt(const SecureBytes &key, const QByteArray &iv, const QByteArray &ciphertext)
{
    return aes256Cbc(key, iv, ciphertext, false);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The early exit on unequal sizes reveals only the length; for equal sizes the time does not
    // depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace StandalonePrimitives
