#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the server vault supplies to the features below it: the session that loads and drops the
// vault.
std::vector<Override> vaultWiring();
