#pragma once

// New asymmetric key pairs from OpenSSL, handed out as plain numbers and bytes for encoders of
// other formats. Integers are big-endian magnitudes without leading zero bytes (empty for zero).
// Every call draws from the operating system's CSPRNG; failures throw CryptoError.

#include "platform/memory/secure_bytes.h"

#include <QByteArray>

#include <cstdint>

struct RsaKeyNumbers
{
    QByteArray n, e;
    SecureBytes d, p, q;
    SecureBytes iqmp; // the inverse of q modulo p
};

// p is the larger prime.
RsaKeyNumbers generateRsaKeyPair(int modulusBits, std::uint32_t publicExponent);

struct EcP256KeyNumbers
{
    QByteArray x, y; // the public point's affine coordinates
    SecureBytes d;   // the private scalar
};

// A key pair on NIST P-256 ("prime256v1").
EcP256KeyNumbers generateEcP256KeyPair();

struct Ed25519KeyBytes
{
    SecureBytes seed;     // 32 bytes: the private key as RFC 8032 defines it
    QByteArray publicKey; // 32 bytes
};

Ed25519KeyBytes generateEd25519KeyPair();

// An ECDSA signature with SHA-256 over `message` by the P-256 key, DER-encoded (the form
// WebAuthn's ES256 and X.509 carry).
QByteArray ecdsaP256Sha256Sign(const EcP256KeyNumbers &key, QByteArrayView message);
