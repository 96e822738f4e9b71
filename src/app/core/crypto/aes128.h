#pragma once

// AES-128 in the raw forms that other services' formats fix: single blocks, whole blocks without
// padding, and counter mode from a given counter block. Through OpenSSL; failures throw
// CryptoError.

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

constexpr qsizetype kAes128KeySize = 16;

// One key scheduled once, for many single-block encryptions in a row (password stretching
// runs tens of thousands of them).
class Aes128BlockEncryptor
{
public:
    explicit Aes128BlockEncryptor(QByteArrayView key);
    ~Aes128BlockEncryptor();
    Aes128BlockEncryptor(const Aes128BlockEncryptor &) = delete;
    Aes128BlockEncryptor &operator=(const Aes128BlockEncryptor &) = delete;

    // Encrypts one 16-byte block; in and out may be the same buffer.
    void encryptBlock(const std::uint8_t *in, std::uint8_t *out);

private:
    EVP_CIPHER_CTX *m_ctx = nullptr;
};

// Each 16-byte block on its own (ECB). The data must be whole blocks (none is fine).
QByteArray aes128EcbEncrypt(QByteArrayView key, QByteArrayView blocks);
SecureBytes aes128EcbDecrypt(QByteArrayView key, QByteArrayView blocks);

// CBC over whole blocks with no padding added or removed. IV 16 bytes.
QByteArray aes128CbcEncryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView blocks);
QByteArray aes128CbcDecryptBlocks(QByteArrayView key, QByteArrayView iv, QByteArrayView blocks);

// Counter mode: the first counter block is given whole and counts up as one 128-bit big-endian
// number. The same call encrypts and decrypts; the output has the data's length.
QByteArray aes128Ctr(QByteArrayView key, QByteArrayView firstCounterBlock, QByteArrayView data);
