#pragma once

// Decryption with private keys that other programs' key files hold as plain numbers or bytes.

#include "core/crypto/key_pair_generation.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>

#include <optional>

// RSAES-PKCS1-v1_5 (RFC 8017, block type 2) with the key made of n, e and d (big-endian
// magnitudes; the other numbers are not needed). The ciphertext must have the modulus's length.
// Nothing when the key does not open it (wrong key, bad padding, malformed numbers).
std::optional<SecureBytes> rsaPkcs1v15Decrypt(const RsaKeyNumbers &key, QByteArrayView ciphertext);

// X25519 (RFC 7748) of a 32-byte private scalar in the RFC's little-endian order and a 32-byte
// public u-coordinate. Nothing for inputs of other lengths or a public value of small order
// (all-zero result).
std::optional<SecureBytes> x25519SharedSecret(const SecureBytes &privateKey, QByteArrayView publicKey);
