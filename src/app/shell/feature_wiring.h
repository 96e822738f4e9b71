#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the features declare and a higher layer supplies: a feature's service whose
// implementation lives in a feature above it, and a data/ or domain/ service that needs widgets.
// The root container of the application starts from these; a test container that wants the
// application's wiring starts from them too and adds its own overrides after them.
std::vector<Override> featureWiring();
