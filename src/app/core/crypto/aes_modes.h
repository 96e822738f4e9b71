#pragma once

// AES in the modes that other programs' key files use besides those of crypto_primitives.h.
// The key's length (16, 24 or 32 bytes) chooses AES-128, -192 or -256.

#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>

#include <optional>

// CFB with a 16-byte feedback register started from `iv`, no resynchronisation; any length of
// data, a short last block using the leading bytes of the key stream. Throws CryptoError for a
// key or IV of another length.
SecureBytes aesCfbDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data);
// The same direction reversed, for producing test data and round trips.
QByteArray aesCfbEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data);

// AES key unwrap (RFC 3394) with the default initial value A6…A6. Nothing when the wrapped
// data is shorter than 24 bytes or not whole 8-byte blocks, the key has another length, or the
// integrity check fails.
std::optional<SecureBytes> aesKeyUnwrap(QByteArrayView kek, QByteArrayView wrapped);
