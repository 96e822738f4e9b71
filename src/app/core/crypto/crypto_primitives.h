#pragma once

// The application's only door to cryptographic primitives (OpenSSL 3 EVP and libargon2).
// Inputs are byte views; secret outputs are SecureBytes. Failures throw CryptoError.

#include "core/errors.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// A failed primitive (bad key length, bad padding, malformed key, library error).
class CryptoError : public CodedException
{
public:
    using CodedException::CodedException;
};

// Throws CryptoError(what) and drops OpenSSL's queued errors, so that no later call reports them.
[[noreturn]] void throwCryptoError(const char *what);

// --- Randomness and hashing -------------------------------------------------------------

// Bytes from the operating system's CSPRNG (OpenSSL's DRBG).
QByteArray randomBytes(qsizetype count);
SecureBytes randomKey(std::size_t count);

QByteArray sha1(QByteArrayView data);
QByteArray sha256(QByteArrayView data);
QByteArray sha512(QByteArrayView data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
// The HMAC variants that one-time password generators use (RFC 4226 / RFC 6238).
QByteArray hmacSha1(QByteArrayView key, QByteArrayView data);
QByteArray hmacSha512(QByteArrayView key, QByteArrayView data);

// Overwrites the bytes with zeros where they are (the only copy: a shared array is detached
// first), in a way the compiler does not drop.
void cleanseBytes(QByteArray &bytes);

// Equal lengths and equal bytes; the time taken does not depend on where a difference lies.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

// --- Key derivation ---------------------------------------------------------------------

// RFC 5869 Expand only: prk is used directly as the pseudorandom key.
SecureBytes hkdfExpandSha256(QByteArrayView prk, QByteArrayView info, std::size_t length);
SecureBytes pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, std::size_t length);
// memoryKiB is the Argon2 m_cost in KiB.
SecureBytes argon2id(QByteArrayView password, QByteArrayView salt, std::uint32_t iterations, std::uint32_t memoryKiB,
                     std::uint32_t parallelism, std::size_t length);
// Argon2 of either kind with an explicit version (0x10 or 0x13), as key files of other programs
// state it.
enum class Argon2Type { D, Id };
SecureBytes argon2(Argon2Type type, std::uint32_t version, QByteArrayView password, QByteArrayView salt,
                   std::uint32_t iterations, std::uint32_t memoryKiB, std::uint32_t parallelism, std::size_t length);
// Encrypts `data` (whole 16-byte blocks) with AES-256 as a raw block cipher `rounds` times over:
// the key stretching of KeePass's AES key derivation.
SecureBytes aes256EcbRounds(QByteArrayView key, QByteArrayView data, std::uint64_t rounds);

// --- Symmetric encryption ---------------------------------------------------------------

constexpr qsizetype kAesBlockSize = 16;
constexpr qsizetype kAes256KeySize = 32;
constexpr qsizetype kHmacSha256Size = 32;
constexpr qsizetype kGcmNonceSize = 12;
constexpr qsizetype kGcmTagSize = 16;

// AES-256-CBC with PKCS#7 padding. Key 32 bytes, IV 16 bytes.
QByteArray aes256CbcEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext);
// Throws on a wrong key or IV length, a ciphertext that is empty or not whole blocks, and
// invalid padding.
QByteArray aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView ciphertext);

// AES-256-GCM. Seal returns ciphertext followed by the 16-byte tag; open takes the same and
// throws when the tag does not verify. Nonce 12 bytes.
QByteArray aes256GcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad = {});
QByteArray aes256GcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                         QByteArrayView aad = {});

// AES-256-GCM sealing a piece at a time, no associated data: for megabytes, which then need no
// whole-size buffer of ciphertext. The pieces joined, then the tag, equal aes256GcmSeal's output.
// One sealer seals many messages under its key, each begun with start(): the key is set up once
// for all of them.
class Aes256GcmSealer
{
public:
    // A sealer with no message begun yet: start() comes first.
    explicit Aes256GcmSealer(QByteArrayView key);
    Aes256GcmSealer(QByteArrayView key, QByteArrayView nonce);
    ~Aes256GcmSealer();
    Aes256GcmSealer(const Aes256GcmSealer &) = delete;
    Aes256GcmSealer &operator=(const Aes256GcmSealer &) = delete;

    // Begins a message under this nonce; a message not finished is dropped.
    void start(QByteArrayView nonce);
    // Writes plaintext.size() bytes of ciphertext to out.
    void update(QByteArrayView plaintext, char *out);
    // Ends the message and gives its 16-byte tag.
    QByteArray finish();

private:
    EVP_CIPHER_CTX *m_ctx = nullptr;
};

// Encrypt-then-MAC pair (AES-256-CBC + HMAC-SHA256) with both keys scheduled once, for
// decrypting many values under the same keys. Not thread-safe: one instance per thread.
class CbcHmacDecryptor
{
public:
    CbcHmacDecryptor(QByteArrayView encKey, QByteArrayView macKey);
    ~CbcHmacDecryptor();
    CbcHmacDecryptor(const CbcHmacDecryptor &) = delete;
    CbcHmacDecryptor &operator=(const CbcHmacDecryptor &) = delete;

    // HMAC-SHA256 over iv || ciphertext compared in constant time with mac.
    bool macMatches(QByteArrayView iv, QByteArrayView ciphertext, QByteArrayView mac);
    // Plain CBC over whole blocks, padding left in place; false for a wrong IV length or a
    // ciphertext that is empty or not whole blocks. plaintext must not share ciphertext's bytes.
    bool decryptBlocks(QByteArrayView iv, QByteArrayView ciphertext, QByteArray &plaintext);

private:
    EVP_MAC_CTX *m_mac = nullptr;
    EVP_CIPHER_CTX *m_cipher = nullptr;
};

// --- RSA --------------------------------------------------------------------------------

// An RSA key (private or public) held by OpenSSL, which clears private parts when freed.
class RsaKey
{
public:
    RsaKey() = default;
    // DER PKCS#8 PrivateKeyInfo holding an RSA key.
    static RsaKey fromPkcs8Der(QByteArrayView der);
    // DER SubjectPublicKeyInfo holding an RSA key.
    static RsaKey fromSpkiDer(QByteArrayView der);

    bool isNull() const { return !m_key; }
    bool hasPrivate() const { return m_private; }
    QByteArray publicKeySpkiDer() const;
    // The size of the modulus in bits.
    int modulusBits() const;

private:
    friend QByteArray rsaOaepSha1Encrypt(const RsaKey &, QByteArrayView);
    friend QByteArray rsaOaepSha1Decrypt(const RsaKey &, QByteArrayView);
    std::shared_ptr<EVP_PKEY> m_key;
    bool m_private = false;
};

// RSAES-OAEP (RFC 8017) with SHA-1 as hash and in MGF1, empty label.
QByteArray rsaOaepSha1Encrypt(const RsaKey &publicKey, QByteArrayView plaintext);
QByteArray rsaOaepSha1Decrypt(const RsaKey &privateKey, QByteArrayView ciphertext);
