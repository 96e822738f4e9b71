#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the lock supplies to the sign-in below it: sign-in and sign-out drive the vault lock of
// the same container.
std::vector<Override> lockWiring();
