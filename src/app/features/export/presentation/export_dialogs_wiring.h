#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The window in which the export, below the screens, asks where to save.
std::vector<Override> exportDialogsWiring();
