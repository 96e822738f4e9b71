#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the URL-safety report supplies to the vault's screens: the item detail marks what it flags.
std::vector<Override> urlSafetyWiring();
