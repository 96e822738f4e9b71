#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The windows that the import opens below the screens: the file to read and the questions of
// the other managers' sources.
std::vector<Override> importDialogsWiring();
