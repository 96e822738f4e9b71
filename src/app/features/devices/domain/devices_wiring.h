#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the devices supply to the sign-in below them: the check for a remote wipe.
std::vector<Override> devicesWiring();
