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
#include <openssl/sha.h>

#include <cstring>

inline QString encryptWith(const QByteArray &key, const QByteArray &plain)
{
    const QByteArray iv = randomBytes(16);
    const QByteArray ct = aes256CbcEncrypt(key.left(32), iv, plain);
    const QByteArray mac = hmacSha256(key.mid(32, 32), iv + ct);
    return QStringLiteral("2.%1|%2|%3")
        .arg(QString::fromLatin1(iv.toBase64()), QString::fromLatin1(ct.toBase64()),
             QString::fromLatin1(mac.toBase64()));
}

// The least any decryption of these cipher strings costs, on one thread: the keys set up once (the
// AES key schedule, and the HMAC key absorbed into an inner and an outer SHA-256 state that each
// value starts from by a plain copy), each part base64-decoded from the text into a buffer that is
// reused, the MAC checked and the value decrypted. No value allocates anything: OpenSSL's own
// HMAC restarted per value duplicates two digest contexts on the heap every time, which is not
// the decryption's cost. Gives the count of values whose MAC matched and that decrypted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // the SHA-256 state copied by value
inline qsizetype rawDecrypt(const QList<QByteArray> &strings, const QByteArray &key)
{
    SHA256_CTX inner, outer;
    {
        unsigned char innerPad[SHA256_CBLOCK], outerPad[SHA256_CBLOCK];
        for (int i = 0; i < SHA256_CBLOCK; ++i) {
            const unsigned char k = i < 32 ? static_cast<unsigned char>(key.at(32 + i)) : 0;
            innerPad[i] = k ^ 0x36;
            outerPad[i] = k ^ 0x5c;
        }
        SHA256_Init(&inner);
        SHA256_Update(&inner, innerPad, sizeof innerPad);
        SHA256_Init(&outer);
        SHA256_Update(&outer, outerPad, sizeof outerPad);
    }
    EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_CIPHER_CTX *cipherCtx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex2(cipherCtx, aes, reinterpret_cast<const unsigned char *>(key.constData()), nullptr, nullptr);

    constexpr int kMaxPart = 4096;
    unsigned char iv[kMaxPart], ct[kMaxPart], mac[kMaxPart], innerDigest[SHA256_DIGEST_LENGTH],
        computed[SHA256_DIGEST_LENGTH], out[kMaxPart + 32];
    // Decoded length without the zero bytes the padding stands for.
    const auto decode = [](const char *from, const char *to, unsigned char *into) {
        const int length = int(to - from);
        if (length <= 0 || length > kMaxPart)
            return -1;
        const int decoded = EVP_DecodeBlock(into, reinterpret_cast<const unsigned char *>(from), length);
        return decoded - (to[-1] == '=' ? (to[-2] == '=' ? 2 : 1) : 0);
    };
    qsizetype opened = 0;
    for (const QByteArray &s : strings) {
        const char *body = s.constData() + 2; // "2."
        const char *end = s.constData() + s.size();
        const auto *bar1 = static_cast<const char *>(std::memchr(body, '|', size_t(end - body)));
        const auto *bar2 = bar1 ? static_cast<const char *>(std::memchr(bar1 + 1, '|', size_t(end - bar1 - 1)))
                                : nullptr;
        if (!bar2)
            continue;
        const int ivLength = decode(body, bar1, iv);
        const int ctLength = decode(bar1 + 1, bar2, ct);
        const int macLength = decode(bar2 + 1, end, mac);
        if (ivLength != 16 || ctLength <= 0 || macLength != 32)
            continue;
        SHA256_CTX hash = inner;
        SHA256_Update(&hash, iv, 16);
        SHA256_Update(&hash, ct, size_t(ctLength));
        SHA256_Final(innerDigest, &hash);
        hash = outer;
        SHA256_Update(&hash, innerDigest, sizeof innerDigest);
        SHA256_Final(computed, &hash);
        const bool macMatches = CRYPTO_memcmp(computed, mac, 32) == 0;
        int n = 0, m = 0;
        EVP_DecryptInit_ex2(cipherCtx, nullptr, nullptr, iv, nullptr);
        const bool decrypted = EVP_DecryptUpdate(cipherCtx, out, &n, ct, ctLength) == 1
                               && EVP_DecryptFinal_ex(cipherCtx, out + n, &m) == 1;
        benchmark::DoNotOptimize(out);
        opened += macMatches && decrypted;
    }
    EVP_CIPHER_CTX_free(cipherCtx);
    EVP_CIPHER_free(aes);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return opened;
}
#pragma GCC diagnostic pop

// The floor as measured before: the HMAC key and the AES key schedule set up again for every
// value, and the parts split and decoded into new arrays. Kept to show what the honest floor
// above changes in a ratio.
inline void rawDecryptSettingUpEachValue(const QList<QByteArray> &strings, const QByteArray &key)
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
