#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the local vault supplies below it: the one vault store of the mode in use, which the
// page, the editor, import, export, health and statistics see, and the re-prompt's password check.
std::vector<Override> localVaultWiring();
