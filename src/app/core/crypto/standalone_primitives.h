#pragma once

#include "core/crypto/secure_bytes.h"

#include <QByteArray>

// The primitives of the local vault's record format and key derivation.
// Every function throws std::runtime_error when the library reports a failure.
namespace StandalonePrimitives {

QByteArray randomBytes(int count);
SecureBytes argon2id(const SecureBytes &password, const QByteArray &salt, int iterations,
                     int memoryKib, int parallelism, int outputLength);
QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const SecureBytes &key, const QByteArray &data);
QByteArray aes256CbcEncrypt(const SecureBytes &key, const QByteArray &iv, const QByteArray &plaintext);
// Throws on a wrong padding or a ciphertext that is not whole blocks.
QByteArray aes256CbcDecrypt(const SecureBytes &key, const QByteArray &iv, const QByteArray &ciphertext);
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace StandalonePrimitives
