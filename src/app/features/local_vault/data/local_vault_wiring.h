#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the local vault supplies below it: the re-prompt's password check.
std::vector<Override> localVaultWiring();
