#pragma once

// The client side of SRP-6a (RFC 5054's arrangement) with the hash and the group as parameters.

#include "core/crypto/message_digest.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>

struct SrpClientInput
{
    DigestAlgorithm hash = DigestAlgorithm::Sha512;
    QByteArray modulus;         // N, big-endian, as the server sent it
    unsigned generator = 2;     // g
    QByteArray salt;            // s
    QByteArray username;        // I, UTF-8
    SecureBytes password;       // P, UTF-8
    QByteArray serverEphemeral; // B, big-endian, as the server sent it
    SecureBytes clientSecret;   // a, big-endian; fresh random bytes for every sign-in
};

// What the client sends and keeps. Numbers padded to the modulus's length are marked PAD.
struct SrpClientResult
{
    QByteArray clientEphemeral;     // PAD(A)
    QByteArray clientProof;         // M1 = H((H(N) xor H(PAD(g))) | H(I) | s | PAD(A) | B | K)
    QByteArray expectedServerProof; // M2 = H(PAD(A) | M1 | K)
    // The steps on the way, as big-endian numbers without leading zeros (checked against the RFC).
    QByteArray k;                // H(N | PAD(g))
    QByteArray u;                // H(PAD(A) | B)
    SecureBytes x;               // H(s | H(I | ":" | P))
    SecureBytes premasterSecret; // S = (B - k * g^x) ^ (a + u * x) mod N
    SecureBytes sessionKey;      // K = H(PAD(S))
};

// Throws CryptoError "srp_invalid_server_ephemeral" when B mod N is 0, "srp_invalid_scramble"
// when u is 0, and "srp_invalid_group" for a modulus below 3 or a generator not below it:
// each would give away the password or let the server fix the key.
SrpClientResult srp6aClient(const SrpClientInput &input);

// True when the modulus is a safe prime (N and (N - 1) / 2 both prime) and g is neither 1 nor
// N - 1, so that g generates the group of order N - 1 or its subgroup of prime order
// (N - 1) / 2: no small subgroup can confine the shared secret, and no one can take discrete
// logarithms in it by its factors. Two primality tests of the modulus's size: run it on a worker.
bool srpIsSafeGroup(QByteArrayView modulus, unsigned generator);

// The number of significant bits of a big-endian number (leading zeros do not count).
int srpModulusBits(QByteArrayView modulus);
