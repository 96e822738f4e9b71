/*
 * Compares key-derivation costs with fixed limits, both ends included, so 5000 PBKDF2 iterations
 * pass and 4999 do not.
 */
#include "core/crypto/kdf_bounds.h"

namespace KdfBounds {

bool pbkdf2Allowed(qint64 iterations)
{
    return iterations >= kPbkdf2MinIterations && iterations <= kPbkdf2MaxIterations;
}

bool argon2Allowed(qint64 timeCost, qint64 memoryKiB, qint64 parallelism)
{
    // The limits are in MiB and the argument in KiB: 15 MiB admits 15360 KiB upwards.
    return timeCost >= kArgon2MinTime && timeCost <= kArgon2MaxTime && memoryKiB >= kArgon2MinMemoryMiB * 1024
           && memoryKiB <= kArgon2MaxMemoryMiB * 1024 && parallelism >= kArgon2MinParallelism
           && parallelism <= kArgon2MaxParallelism;
}

} // namespace KdfBounds
