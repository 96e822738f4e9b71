#pragma once

#include "core/errors.h"

#include <QtGlobal>

// The key-derivation costs accepted from a server or a file, checked before any derivation.
// Below them a captured password hash is cheap to attack; above them a hostile server or a
// crafted file could keep a core busy for hours or ask for more memory than the machine has.
namespace KdfBounds {
constexpr qint64 kPbkdf2MinIterations = 5'000;
constexpr qint64 kPbkdf2MaxIterations = 2'000'000;
constexpr qint64 kArgon2MinTime = 2;
constexpr qint64 kArgon2MaxTime = 10;
constexpr qint64 kArgon2MinMemoryMiB = 15;
constexpr qint64 kArgon2MaxMemoryMiB = 1'024;
constexpr qint64 kArgon2MinParallelism = 1;
constexpr qint64 kArgon2MaxParallelism = 16;

bool pbkdf2Allowed(qint64 iterations);
bool argon2Allowed(qint64 timeCost, qint64 memoryKiB, qint64 parallelism);
} // namespace KdfBounds

// Key-derivation parameters outside the accepted bounds, or not integers at all.
class KdfOutOfRangeException : public CodedException
{
public:
    KdfOutOfRangeException() : CodedException(QStringLiteral("kdf_out_of_range")) {}
};
