#pragma once

#include "platform/memory/secure_bytes.h"

#include <QString>

#include <cstdint>

struct KdbxHeader;

// The most work a file may ask of the key derivation and of unpacking. A crafted file could
// otherwise keep a core busy for hours or ask for more memory than the machine has; the bounds
// sit far above what KeePass programs choose for "one second".
struct KdbxLimits
{
    std::uint64_t maxAesRounds = 1'000'000'000;
    std::uint64_t maxArgon2MemoryKiB = 1024 * 1024;
    std::uint64_t maxArgon2Iterations = 1'000;
    // Memory times iterations, in KiB: 16 passes over 1 GiB, 256 over 64 MiB.
    std::uint64_t maxArgon2Work = 16ull * 1024 * 1024;
    std::uint32_t maxArgon2Parallelism = 64;
    // The decrypted and unpacked content.
    qsizetype maxContentBytes = qsizetype(256) * 1024 * 1024;
};

// The composite key of a password-only database: SHA-256 of SHA-256 of the UTF-8 password.
SecureBytes kdbxCompositeKey(const QString &password);

// The key-derivation function the header names (AES-KDF, Argon2d, Argon2id) applied to the
// composite key; 32 bytes.
SecureBytes kdbxTransformedKey(const KdbxHeader &header, const SecureBytes &compositeKey, const KdbxLimits &limits);
