#pragma once

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// The hash functions that other programs' file formats name (OpenPGP's string-to-key and key
// derivation among them).
enum class DigestAlgorithm { Md5, Sha1, Ripemd160, Sha224, Sha256, Sha384, Sha512 };

// A hash computed a piece at a time, for inputs too long to hold at once. Throws CryptoError
// when the library lacks the algorithm.
class MessageDigest
{
public:
    explicit MessageDigest(DigestAlgorithm algorithm);
    ~MessageDigest();
    MessageDigest(const MessageDigest &) = delete;
    MessageDigest &operator=(const MessageDigest &) = delete;

    int size() const;
    void update(QByteArrayView data);
    // The digest; the object then starts a new one.
    QByteArray finish();
    // The same for a digest that is key material.
    SecureBytes finishSecret();

    static QByteArray of(DigestAlgorithm algorithm, QByteArrayView data);

private:
    EVP_MD_CTX *m_ctx = nullptr;
    const void *m_md = nullptr;
};
