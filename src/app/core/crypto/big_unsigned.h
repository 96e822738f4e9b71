#pragma once

// Arithmetic on unsigned integers of any size, given and returned as big-endian bytes (leading
// zero bytes allowed in, none out; zero is the empty array). Through OpenSSL's BIGNUM; failures
// throw CryptoError.

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

QByteArray bigUnsignedProduct(QByteArrayView a, QByteArrayView b);
// base ^ exponent mod modulus, with the exponent treated as secret (constant-time ladder and
// cleared when freed). A zero modulus throws.
SecureBytes bigUnsignedModPow(QByteArrayView base, QByteArrayView exponent, QByteArrayView modulus);

// The public exponent that RSA private numbers belong to: p and q, the private exponent d, and
// the CRT coefficient u (either p^-1 mod q or q^-1 mod p). It is the inverse of d modulo
// lcm(p - 1, q - 1). None unless u fits p and q and that inverse is an odd number from 3 to
// 2^32 - 1, as every key generator chooses it: numbers that were changed or damaged give a
// value of the modulus's size instead, so this tells a key that is whole from one that is not.
std::optional<std::uint32_t> rsaPublicExponentOf(QByteArrayView p, QByteArrayView q, QByteArrayView d,
                                                 QByteArrayView u);
