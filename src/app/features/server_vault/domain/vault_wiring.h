#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the vault supplies to the sign-in below it: the session that loads and drops the vault.
std::vector<Override> vaultWiring();
