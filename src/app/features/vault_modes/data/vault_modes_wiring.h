#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What joins the two vaults below: the one vault store of the mode in use, which the page, the
// editor, import, export, health and statistics see, and the local vault's switch to server mode.
std::vector<Override> vaultModesWiring();
