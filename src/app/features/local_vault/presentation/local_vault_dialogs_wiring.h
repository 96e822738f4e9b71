#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The windows that the local vault's backup opens below the screens.
std::vector<Override> localVaultDialogsWiring();
