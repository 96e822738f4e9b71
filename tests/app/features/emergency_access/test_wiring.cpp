#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"

// Sign-in drives the lock.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring()});
}
