#pragma once

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// A key stream that XORs the bytes given, continuing where the last call stopped.
class KeyStream
{
public:
    virtual ~KeyStream() = default;
    virtual QByteArray apply(QByteArrayView data) = 0;
};

// ChaCha20 (RFC 8439) with a 32-byte key and a 12-byte nonce, block counter from 0; through
// OpenSSL.
class ChaCha20Stream : public KeyStream
{
public:
    ChaCha20Stream(QByteArrayView key, QByteArrayView nonce);
    ~ChaCha20Stream() override;
    ChaCha20Stream(const ChaCha20Stream &) = delete;
    ChaCha20Stream &operator=(const ChaCha20Stream &) = delete;

    QByteArray apply(QByteArrayView data) override;

private:
    EVP_CIPHER_CTX *m_ctx = nullptr;
};

// Salsa20/20 with a 32-byte key and an 8-byte nonce, block counter from 0, as Bernstein
// defined it. OpenSSL 3 has no Salsa20, and KeePass databases of version 3 protect
// their passwords with it.
class Salsa20Stream : public KeyStream
{
public:
    Salsa20Stream(QByteArrayView key, QByteArrayView nonce);
    ~Salsa20Stream() override;

    QByteArray apply(QByteArrayView data) override;

private:
    void nextBlock();

    std::array<std::uint32_t, 16> m_state{};
    std::array<std::uint8_t, 64> m_block{};
    int m_used = 64;
};
