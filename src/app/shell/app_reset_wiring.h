#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The features' steps around a reset, in the order they run: only the application sees every
// feature that locks or keeps state to read again.
std::vector<Override> appResetWiring();
