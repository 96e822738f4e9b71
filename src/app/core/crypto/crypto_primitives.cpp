/*
 * Wraps OpenSSL and libargon2 behind functions that take byte views and return owned buffers. The
 * one-shot functions check the lengths the library would take on trust, run one operation in a
 * context of their own and throw CryptoError on failure. Two classes keep a keyed context between
 * calls instead: Aes256GcmSealer goes through start, update and finish for each message, and
 * CbcHmacDecryptor separates the MAC check from the decryption and reports failure of either as
 * false. RSA keys are parsed once into a shared handle, which the OAEP functions then use. The
 * fetched algorithm objects are shared by the whole process.
 */
#include "core/crypto/crypto_primitives.h"

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace {

const unsigned char *u8(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char *>(v.data());
}

// Fetched once per process: implicit fetches on every init cost a lock and a lookup.
EVP_CIPHER *aes256Cbc()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // handle is kept until the process ends, so nobody who gets it may free it.
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return cipher;
}

// The block cipher alone: CbcHmacDecryptor chains the blocks itself.
EVP_CIPHER *aes256Ecb()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    return cipher;
}

EVP_CIPHER *aes256Gcm()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

EVP_MAC *hmac()
{
    static EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

// Frees the context on every way out, including the throws in the middle of the cipher functions.
// The allocation can fail, so users test ctx before the first call; freeing null does nothing.
struct CipherCtx
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

struct ScopedPkeyCtx
{
    EVP_PKEY_CTX *ctx;
    ~ScopedPkeyCtx() { EVP_PKEY_CTX_free(ctx); }
};

// OpenSSL gets keys, IVs and nonces as bare pointers and reads as many bytes as the cipher needs.
// A shorter view would be read past its end, so this check has to come before the init call.
void checkLength(QByteArrayView v, qsizetype expected, const char *what)
{
    if (v.size() != expected)
        throwCryptoError(what);
}

} // namespace

void throwCryptoError(const char *what)
{
    ERR_clear_error();
    throw CryptoError(QString::fromLatin1(what));
}

// The buffer starts uninitialised because RAND_bytes fills all of it; a failure must throw, or
// leftover heap content would pass for random bytes. A count of 0 gives an empty array without
// asking the generator.
QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), int(count)) != 1)
        throwCryptoError("Random generator failed");
    return out;
}

SecureBytes randomKey(std::size_t count)
{
    SecureBytes out(count);
    if (count > 0 && RAND_bytes(out.data(), int(count)) != 1)
        throwCryptoError("Random generator failed");
    return out;
}

QByteArray sha1(QByteArrayView data)
{
    // EVP_Digest writes the digest's full length without being told the room there is, so this
    // size must match the algorithm: 20 bytes here, 32 and 64 in the two functions below.
    QByteArray out(20, Qt::Uninitialized);
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), nullptr, EVP_sha1(),
                   nullptr)
        != 1)
        throwCryptoError("SHA-1 failed");
    return out;
}

QByteArray sha256(QByteArrayView data)
{
    QByteArray out(32, Qt::Uninitialized);
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), nullptr,
                   EVP_sha256(), nullptr)
        != 1)
        throwCryptoError("SHA-256 failed");
    return out;
}

QByteArray sha512(QByteArrayView data)
{
    QByteArray out(64, Qt::Uninitialized);
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), nullptr,
                   EVP_sha512(), nullptr)
        != 1)
        throwCryptoError("SHA-512 failed");
    return out;
}

namespace {

// Shared body of the three public HMAC functions; the overload without parameters only fetches the
// algorithm. size must be the digest's own output length (20 for SHA1, 32 for SHA256, 64 for
// SHA512): too small makes the call fail, and too large would leave uninitialised bytes at the
// end.
QByteArray hmac(const char *digest, qsizetype size, const char *failure, QByteArrayView key, QByteArrayView data)
{
    QByteArray out(size, Qt::Uninitialized);
    size_t outLen = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), size_t(key.size()), u8(data),
                   size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()), &outLen))
        throwCryptoError(failure);
    return out;
}

} // namespace

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    return hmac("SHA256", kHmacSha256Size, "HMAC-SHA256 failed", key, data);
}

QByteArray hmacSha1(QByteArrayView key, QByteArrayView data)
{
    return hmac("SHA1", 20, "HMAC-SHA1 failed", key, data);
}

QByteArray hmacSha512(QByteArrayView key, QByteArrayView data)
{
    return hmac("SHA512", 64, "HMAC-SHA512 failed", key, data);
}

void cleanseBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // CRYPTO_memcmp reads the whole length whatever it finds. memcmp or operator== could stop at
    // the first difference and so show by its timing how much of a MAC was right.
    return CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

SecureBytes hkdfExpandSha256(QByteArrayView prk, QByteArrayView info, std::size_t length)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference to the algorithm, so this one can go at once, also when
    // the context could not be made.
    EVP_KDF_free(kdf);
    if (!ctx)
        throwCryptoError("HKDF unavailable");
    int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
    char digest[] = "SHA256";
    // The entries point at mode, digest, prk and info without copying them, so all of these must
    // live until the derive call returns. The const_casts only satisfy the parameter type: the
    // inputs are read, not written. A length of 0 for the digest name means that it is measured up
    // to its terminating zero.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char *>(prk.data()), size_t(prk.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    SecureBytes out(length);
    const int ok = EVP_KDF_derive(ctx, out.data(), length, params);
    // No guard object owns this context, so it is freed before the result is examined; throwing
    // first would leak it.
    EVP_KDF_CTX_free(ctx);
    if (ok != 1)
        throwCryptoError("HKDF-Expand failed");
    return out;
}

SecureBytes pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, std::size_t length)
{
    if (iterations < 1)
        throwCryptoError("PBKDF2 needs at least one iteration");
    SecureBytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), u8(salt), int(salt.size()), iterations, EVP_sha256(),
                          int(length), out.data())
        != 1)
        throwCryptoError("PBKDF2 failed");
    return out;
}

// memoryKiB = 65536 makes the hash work in 64 MiB. The library checks the parameters itself, and a
// refusal, such as for a salt under 8 bytes, reaches the caller as its message. The error is
// thrown directly because libargon2 does not use OpenSSL's error queue. The result equals argon2()
// with Argon2Type::Id and version 0x13.
SecureBytes argon2id(QByteArrayView password, QByteArrayView salt, std::uint32_t iterations, std::uint32_t memoryKiB,
                     std::uint32_t parallelism, std::size_t length)
{
    SecureBytes out(length);
    const int rc = argon2id_hash_raw(iterations, memoryKiB, parallelism, password.data(), size_t(password.size()),
                                     salt.data(), size_t(salt.size()), out.data(), length);
    if (rc != ARGON2_OK)
        throw CryptoError(QStringLiteral("Argon2id failed: ") + QString::fromLatin1(argon2_error_message(rc)));
    return out;
}

SecureBytes argon2(Argon2Type type, std::uint32_t version, QByteArrayView password, QByteArrayView salt,
                   std::uint32_t iterations, std::uint32_t memoryKiB, std::uint32_t parallelism, std::size_t length)
{
    if (version != ARGON2_VERSION_10 && version != ARGON2_VERSION_13)
        throwCryptoError("Unknown Argon2 version");
    SecureBytes out(length);
    // The null pointer and 0 stand for the encoded text form of the hash, which is not wanted:
    // only the raw bytes are written.
    const int rc = argon2_hash(iterations, memoryKiB, parallelism, password.data(), size_t(password.size()),
                               salt.data(), size_t(salt.size()), out.data(), length, nullptr, 0,
                               type == Argon2Type::D ? Argon2_d : Argon2_id, version);
    if (rc != ARGON2_OK)
        throw CryptoError(QStringLiteral("Argon2 failed: ") + QString::fromLatin1(argon2_error_message(rc)));
    return out;
}

// The output of one round is the input of the next, so the rounds cannot be run in parallel,
// though the 16-byte blocks within a round do not affect each other. Zero rounds return data
// unchanged.
SecureBytes aes256EcbRounds(QByteArrayView key, QByteArrayView data, std::uint64_t rounds)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    if (data.isEmpty() || data.size() % kAesBlockSize != 0)
        throwCryptoError("AES data is not a whole number of blocks");
    CipherCtx c;
    if (!c.ctx || EVP_EncryptInit_ex2(c.ctx, aes256Ecb(), u8(key), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(c.ctx, 0) != 1)
        throwCryptoError("AES setup failed");
    SecureBytes block = SecureBytes::fromView(data);
    SecureBytes next(block.size());
    // ECB carries nothing over from one call to the next, so a single key setup serves all rounds
    // and no final call is needed. The swap makes the fresh output the next input and reuses the
    // old buffer, so that the loop allocates nothing and block holds the latest result when it
    // ends.
    for (std::uint64_t i = 0; i < rounds; ++i) {
        int written = 0;
        if (EVP_EncryptUpdate(c.ctx, next.data(), &written, block.data(), int(block.size())) != 1)
            throwCryptoError("AES encryption failed");
        std::swap(block, next);
    }
    return block;
}

QByteArray aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    checkLength(iv, kAesBlockSize, "AES IV must be 16 bytes");
    CipherCtx c;
    // Padding adds 1 to 16 bytes, so one extra block is always enough: 20 bytes become 32, and 32
    // become 48 because a full block of padding is added.
    QByteArray out(plaintext.size() + kAesBlockSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int len = 0, fin = 0;
    if (!c.ctx || EVP_EncryptInit_ex2(c.ctx, aes256Cbc(), u8(key), u8(iv), nullptr) != 1
        || EVP_EncryptUpdate(c.ctx, o, &len, u8(plaintext), int(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(c.ctx, o + len, &fin) != 1)
        throwCryptoError("AES-CBC encryption failed");
    out.truncate(len + fin);
    return out;
}

// The update call holds back the last block, since only the final call can tell padding from data.
// For 48 bytes of ciphertext it writes 32, and the final call adds 0 to 15 more, so a buffer of
// the ciphertext's size is enough.
QByteArray aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    checkLength(iv, kAesBlockSize, "AES IV must be 16 bytes");
    if (ciphertext.isEmpty() || ciphertext.size() % kAesBlockSize != 0)
        throwCryptoError("AES ciphertext is not a whole number of blocks");
    CipherCtx c;
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int len = 0, fin = 0;
    if (!c.ctx || EVP_DecryptInit_ex2(c.ctx, aes256Cbc(), u8(key), u8(iv), nullptr) != 1
        || EVP_DecryptUpdate(c.ctx, o, &len, u8(ciphertext), int(ciphertext.size())) != 1)
        throwCryptoError("AES-CBC decryption failed");
    if (EVP_DecryptFinal_ex(c.ctx, o + len, &fin) != 1) {
        // By now all blocks but the last are in out as plaintext. They are wiped before the
        // exception releases the buffer.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throwCryptoError("Invalid padding");
    }
    out.truncate(len + fin);
    return out;
}

// The order of calls is fixed: associated data first, with a null output because it is
// authenticated but not encrypted, then the plaintext, the final call, and only then the tag. The
// second update overwrites the len of the first, so len + fin counts ciphertext alone; 20 bytes of
// plaintext give 36 bytes of output. A nonce must not be used twice under one key, and the caller
// has to see to that.
QByteArray aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    checkLength(nonce, kGcmNonceSize, "GCM nonce must be 12 bytes");
    CipherCtx c;
    QByteArray out(plaintext.size() + kGcmTagSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int len = 0, fin = 0;
    if (!c.ctx || EVP_EncryptInit_ex2(c.ctx, aes256Gcm(), u8(key), u8(nonce), nullptr) != 1
        || (!aad.isEmpty() && EVP_EncryptUpdate(c.ctx, nullptr, &len, u8(aad), int(aad.size())) != 1)
        || EVP_EncryptUpdate(c.ctx, o, &len, u8(plaintext), int(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(c.ctx, o + len, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_GET_TAG, int(kGcmTagSize), o + len + fin) != 1)
        throwCryptoError("AES-GCM encryption failed");
    out.truncate(len + fin + kGcmTagSize);
    return out;
}

QByteArray aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag, QByteArrayView aad)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    checkLength(nonce, kGcmNonceSize, "GCM nonce must be 12 bytes");
    // Exactly 16 bytes is allowed: a tag alone, sealing an empty plaintext. With 36 bytes the
    // first 20 are ciphertext and the last 16 the tag.
    if (ciphertextAndTag.size() < kGcmTagSize)
        throwCryptoError("AES-GCM data too short");
    const QByteArrayView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - kGcmTagSize);
    const QByteArrayView tag = ciphertextAndTag.last(kGcmTagSize);
    CipherCtx c;
    QByteArray out(ciphertext.size() + kAesBlockSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int len = 0, fin = 0;
    if (!c.ctx || EVP_DecryptInit_ex2(c.ctx, aes256Gcm(), u8(key), u8(nonce), nullptr) != 1
        || (!aad.isEmpty() && EVP_DecryptUpdate(c.ctx, nullptr, &len, u8(aad), int(aad.size())) != 1)
        || EVP_DecryptUpdate(c.ctx, o, &len, u8(ciphertext), int(ciphertext.size())) != 1
        || EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_SET_TAG, int(kGcmTagSize), const_cast<char *>(tag.data())) != 1)
        throwCryptoError("AES-GCM decryption failed");
    // The tag is compared only in this call, after the plaintext has been written to out. Nothing
    // from out may be used before it succeeds, and on failure the unverified bytes are wiped.
    // Associated data that differs from what was sealed fails here too.
    if (EVP_DecryptFinal_ex(c.ctx, o + len, &fin) != 1) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        throwCryptoError("AES-GCM authentication failed");
    }
    out.truncate(len + fin);
    return out;
}

Aes256GcmSealer::Aes256GcmSealer(QByteArrayView key)
{
    checkLength(key, kAes256KeySize, "AES key must be 32 bytes");
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx || EVP_EncryptInit_ex2(m_ctx, aes256Gcm(), u8(key), nullptr, nullptr) != 1) {
        // The destructor does not run for a constructor that throws, so the context is freed by
        // hand. Null is accepted when the allocation was what failed.
        EVP_CIPHER_CTX_free(m_ctx);
        throwCryptoError("AES-GCM encryption failed");
    }
}

// Once the delegated constructor has returned, the object counts as constructed. If start() then
// throws, the destructor runs and frees the context, so no cleanup is needed here.
Aes256GcmSealer::Aes256GcmSealer(QByteArrayView key, QByteArrayView nonce) : Aes256GcmSealer(key)
{
    start(nonce);
}

void Aes256GcmSealer::start(QByteArrayView nonce)
{
    // Checked before the context is touched, so a nonce of the wrong length throws and leaves a
    // message in progress as it was.
    checkLength(nonce, kGcmNonceSize, "GCM nonce must be 12 bytes");
    // The nonce alone: the key's schedule stays as it was set up.
    if (EVP_EncryptInit_ex2(m_ctx, nullptr, nullptr, u8(nonce), nullptr) != 1)
        throwCryptoError("AES-GCM encryption failed");
}

Aes256GcmSealer::~Aes256GcmSealer()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

// GCM encrypts as a stream, so each piece gives as many bytes as it has, with no need for
// multiples of 16: pieces of 5 and 11 bytes give 5 and 11. The check on len holds the library to
// that, because callers place the next piece right after this one. out needs room for
// plaintext.size() bytes.
void Aes256GcmSealer::update(QByteArrayView plaintext, char *out)
{
    int len = 0;
    if (EVP_EncryptUpdate(m_ctx, reinterpret_cast<unsigned char *>(out), &len, u8(plaintext), int(plaintext.size()))
            != 1
        || len != plaintext.size())
        throwCryptoError("AES-GCM encryption failed");
}

// GCM has no bytes left over at the end, so rest only gives the final call somewhere to write.
// Anything but 0 in fin is an error, since the caller already has what it takes to be the whole
// ciphertext. The next message needs start() before update().
QByteArray Aes256GcmSealer::finish()
{
    unsigned char rest[kAesBlockSize];
    int fin = 0;
    QByteArray tag(kGcmTagSize, Qt::Uninitialized);
    if (EVP_EncryptFinal_ex(m_ctx, rest, &fin) != 1 || fin != 0
        || EVP_CIPHER_CTX_ctrl(m_ctx, EVP_CTRL_AEAD_GET_TAG, int(kGcmTagSize), tag.data()) != 1)
        throwCryptoError("AES-GCM encryption failed");
    return tag;
}

// Only encKey has a fixed length; HMAC takes keys of other sizes, so macKey is passed on as it is.
// Padding is turned off because the cipher would otherwise hold back the last block on decryption,
// and decryptBlocks expects every block from its single update call.
CbcHmacDecryptor::CbcHmacDecryptor(QByteArrayView encKey, QByteArrayView macKey)
{
    checkLength(encKey, kAes256KeySize, "AES key must be 32 bytes");
    m_mac = EVP_MAC_CTX_new(hmac());
    m_cipher = EVP_CIPHER_CTX_new();
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (!m_mac || !m_cipher || EVP_MAC_init(m_mac, u8(macKey), size_t(macKey.size()), params) != 1
        || EVP_DecryptInit_ex2(m_cipher, aes256Ecb(), u8(encKey), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(m_cipher, 0) != 1) {
        // As in Aes256GcmSealer, a throwing constructor gets no destructor call. Either pointer
        // may be null here.
        EVP_MAC_CTX_free(m_mac);
        EVP_CIPHER_CTX_free(m_cipher);
        throwCryptoError("Cipher context setup failed");
    }
}

CbcHmacDecryptor::~CbcHmacDecryptor()
{
    EVP_MAC_CTX_free(m_mac);
    EVP_CIPHER_CTX_free(m_cipher);
}

// False covers a mismatch, a mac of the wrong length and a library error alike, and nothing is
// thrown. decryptBlocks does not look at the MAC, so a caller that needs authenticated data calls
// this first and goes on only when it returns true.
bool CbcHmacDecryptor::macMatches(QByteArrayView iv, QByteArrayView ciphertext, QByteArrayView mac)
{
    unsigned char computed[kHmacSha256Size];
    size_t len = 0;
    // A null key restarts the MAC with the key scheduled in the constructor.
    if (EVP_MAC_init(m_mac, nullptr, 0, nullptr) != 1 || EVP_MAC_update(m_mac, u8(iv), size_t(iv.size())) != 1
        || EVP_MAC_update(m_mac, u8(ciphertext), size_t(ciphertext.size())) != 1
        || EVP_MAC_final(m_mac, computed, &len, sizeof computed) != 1) {
        ERR_clear_error();
        return false;
    }
    return constantTimeEquals(QByteArrayView(computed, qsizetype(len)), mac);
}

bool CbcHmacDecryptor::decryptBlocks(QByteArrayView iv, QByteArrayView ciphertext, QByteArray &plaintext)
{
    if (iv.size() != kAesBlockSize || ciphertext.isEmpty() || ciphertext.size() % kAesBlockSize)
        return false;
    // Resizing lets a caller pass the same array for many values and reuse its capacity. The size
    // is that of the ciphertext, because the padding stays in and is left for the caller to
    // remove.
    plaintext.resize(ciphertext.size());
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());
    int len = 0;
    // ECB over all blocks, then each block XORed with the ciphertext block before it (the IV
    // for the first): CBC decryption without re-initialising the context for every IV.
    if (EVP_DecryptUpdate(m_cipher, out, &len, u8(ciphertext), int(ciphertext.size())) != 1
        || len != ciphertext.size()) {
        ERR_clear_error();
        return false;
    }
    // With 48 bytes, the block at 0 is XORed with the IV, the one at 16 with ciphertext bytes 0 to
    // 15, and the one at 32 with bytes 16 to 31. previous must point into the ciphertext, not into
    // out, since CBC chains on encrypted blocks.
    const unsigned char *previous = u8(iv);
    for (qsizetype block = 0; block < ciphertext.size(); block += kAesBlockSize) {
        for (qsizetype i = 0; i < kAesBlockSize; ++i)
            out[block + i] ^= previous[i];
        previous = u8(ciphertext) + block;
    }
    return true;
}

RsaKey RsaKey::fromPkcs8Der(QByteArrayView der)
{
    // The d2i functions move the pointer they are given past what they read, so they get a local
    // copy.
    const unsigned char *p = u8(der);
    PKCS8_PRIV_KEY_INFO *info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size()));
    if (!info)
        throwCryptoError("Not a PKCS#8 private key");
    EVP_PKEY *pkey = EVP_PKCS82PKEY(info);
    // The key made from info does not depend on it, so info is freed before the checks and no
    // error path has to remember it.
    PKCS8_PRIV_KEY_INFO_free(info);
    // A well-formed key of another kind, such as an elliptic curve key, is refused here. pkey may
    // be null or valid in this branch, and EVP_PKEY_free takes both.
    if (!pkey || !EVP_PKEY_is_a(pkey, "RSA")) {
        EVP_PKEY_free(pkey);
        throwCryptoError("Not an RSA private key");
    }
    RsaKey key;
    // From here the shared pointer owns the key: copies of an RsaKey share one handle, and the
    // last of them frees it.
    key.m_key.reset(pkey, EVP_PKEY_free);
    // Set only on this path. fromSpkiDer leaves it false, which makes rsaOaepSha1Decrypt refuse a
    // public key before OpenSSL is involved.
    key.m_private = true;
    return key;
}

RsaKey RsaKey::fromSpkiDer(QByteArrayView der)
{
    const unsigned char *p = u8(der);
    EVP_PKEY *pkey = d2i_PUBKEY(nullptr, &p, long(der.size()));
    if (!pkey || !EVP_PKEY_is_a(pkey, "RSA")) {
        EVP_PKEY_free(pkey);
        throwCryptoError("Not an RSA public key");
    }
    RsaKey key;
    key.m_key.reset(pkey, EVP_PKEY_free);
    return key;
}

int RsaKey::modulusBits() const
{
    if (!m_key)
        throwCryptoError("No RSA key");
    return EVP_PKEY_get_bits(m_key.get());
}

// Works for a private key too, and then writes only its public half. Given a null buffer,
// i2d_PUBKEY allocates one itself, which must go back through OPENSSL_free after the copy.
QByteArray RsaKey::publicKeySpkiDer() const
{
    if (!m_key)
        throwCryptoError("No RSA key");
    unsigned char *der = nullptr;
    const int len = i2d_PUBKEY(m_key.get(), &der);
    if (len <= 0)
        throwCryptoError("RSA public key export failed");
    QByteArray out(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    return out;
}

namespace {

// Must follow the encrypt or decrypt init, because these settings belong to an operation already
// begun. Both sides have to use the same hash and MGF1 digest, so both are set explicitly instead
// of relying on defaults. No label is set, which leaves it empty.
void setOaepSha1(EVP_PKEY_CTX *ctx)
{
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) != 1
        || EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) != 1 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) != 1)
        throwCryptoError("RSA-OAEP setup failed");
}

} // namespace

// The first call, with a null output, only asks for the size; the second encrypts. OAEP with SHA-1
// takes 2 * 20 + 2 = 42 bytes of the modulus size, so a 2048-bit key holds at most 256 - 42 = 214
// bytes of plaintext, and a longer one throws.
QByteArray rsaOaepSha1Encrypt(const RsaKey &publicKey, QByteArrayView plaintext)
{
    if (publicKey.isNull())
        throwCryptoError("No RSA key");
    ScopedPkeyCtx c{EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.m_key.get(), nullptr)};
    if (!c.ctx || EVP_PKEY_encrypt_init(c.ctx) != 1)
        throwCryptoError("RSA-OAEP encryption failed");
    setOaepSha1(c.ctx);
    size_t len = 0;
    if (EVP_PKEY_encrypt(c.ctx, nullptr, &len, u8(plaintext), size_t(plaintext.size())) != 1)
        throwCryptoError("RSA-OAEP encryption failed");
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len, u8(plaintext),
                         size_t(plaintext.size()))
        != 1)
        throwCryptoError("RSA-OAEP encryption failed");
    out.truncate(qsizetype(len));
    return out;
}

QByteArray rsaOaepSha1Decrypt(const RsaKey &privateKey, QByteArrayView ciphertext)
{
    if (!privateKey.hasPrivate())
        throwCryptoError("No RSA private key");
    ScopedPkeyCtx c{EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey.m_key.get(), nullptr)};
    if (!c.ctx || EVP_PKEY_decrypt_init(c.ctx) != 1)
        throwCryptoError("RSA-OAEP decryption failed");
    setOaepSha1(c.ctx);
    size_t len = 0;
    if (EVP_PKEY_decrypt(c.ctx, nullptr, &len, u8(ciphertext), size_t(ciphertext.size())) != 1)
        throwCryptoError("RSA-OAEP decryption failed");
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    if (EVP_PKEY_decrypt(c.ctx, reinterpret_cast<unsigned char *>(out.data()), &len, u8(ciphertext),
                         size_t(ciphertext.size()))
        != 1)
        throwCryptoError("RSA-OAEP decryption failed");
    // The size query gives only an upper bound, as the plaintext's length is unknown until the
    // padding is removed. The second call sets len to the real length: a 64-byte key sealed under
    // a 2048-bit RSA key needs a larger buffer first and is cut to 64 here.
    out.truncate(qsizetype(len));
    return out;
}
