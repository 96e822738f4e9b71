#pragma once

// Cipher strings of the server's format for benchmarks: made from a plain text, and opened again
// with bare OpenSSL calls, the least any decryption of them costs (the floor a benchmark compares
// against).

#include "core/crypto/crypto_primitives.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <benchmark/benchmark.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

inline QString encryptWith(const QByteArray &key, const QByteArray &plain)
{
    const QByteArray iv = randomBytes(16);
    const QByteArray ct = aes256CbcEncrypt(key.left(32), iv, plain);
    const QByteArray mac = hmacSha256(key.mid(32, 32), iv + ct);
    return QStringLiteral("2.%1|%2|%3")
        .arg(QString::fromLatin1(iv.toBase64()), QString::fromLatin1(ct.toBase64()),
             QString::fromLatin1(mac.toBase64()));
}

// Bare EVP: verify the MAC and decrypt every given cipher string, the least any decryption costs.
inline void rawDecrypt(const QList<QByteArray> &strings, const QByteArray &key)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    unsigned char out[4096];
    for (const QByteArray &s : strings) {
        const QList<QByteArray> parts = s.mid(2).split('|');
        const QByteArray iv = QByteArray::fromBase64(parts.at(0));
        const QByteArray ct = QByteArray::fromBase64(parts.at(1));
        const QByteArray mac = QByteArray::fromBase64(parts.at(2));
        unsigned char digest[32];
        unsigned int len = 0;
        HMAC(EVP_sha256(), key.constData() + 32, 32, reinterpret_cast<const unsigned char *>((iv + ct).constData()),
             size_t(iv.size() + ct.size()), digest, &len);
        benchmark::DoNotOptimize(CRYPTO_memcmp(digest, mac.constData(), 32));
        int n = 0, m = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData()));
        EVP_DecryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char *>(ct.constData()), int(ct.size()));
        EVP_DecryptFinal_ex(ctx, out + n, &m);
        benchmark::DoNotOptimize(out);
    }
    EVP_CIPHER_CTX_free(ctx);
}
