#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The window in which a passkey's use, below the screens, asks for the key's PIN.
std::vector<Override> passkeyDialogsWiring();
