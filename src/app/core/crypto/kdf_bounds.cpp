#include "core/crypto/kdf_bounds.h"

namespace KdfBounds {

bool pbkdf2Allowed(qint64 iterations)
{
    return iterations >= pbkdf2MinIterations && iterations <= pbkdf2MaxIterations;
}

bool argon2Allowed(qint64 timeCost, qint64 memoryKiB, qint64 parallelism)
{
    return timeCost >= argon2MinTime && timeCost <= argon2MaxTime && memoryKiB >= argon2MinMemoryMiB * 1024
           && memoryKiB <= argon2MaxMemoryMiB * 1024 && parallelism >= argon2MinParallelism
           && parallelism <= argon2MaxParallelism;
}

} // namespace KdfBounds
