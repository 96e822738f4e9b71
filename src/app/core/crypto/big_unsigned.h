#pragma once

// Arithmetic on unsigned integers of any size, given and returned as big-endian bytes (leading
// zero bytes allowed in, none out; zero is the empty array). Through OpenSSL's BIGNUM; failures
// throw CryptoError.

#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

QByteArray bigUnsignedProduct(QByteArrayView a, QByteArrayView b);
// base ^ exponent mod modulus, with the exponent treated as secret (constant-time ladder and
// cleared when freed). A zero modulus throws.
SecureBytes bigUnsignedModPow(QByteArrayView base, QByteArrayView exponent, QByteArrayView modulus);
