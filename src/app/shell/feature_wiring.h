#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the features declare and a higher layer supplies: a feature's service whose
// implementation lives in a feature above it, and a data/ or domain/ service that needs widgets.
// Each piece lives in the lowest library that sees both sides of its seam; this is the one list
// of them that the root container of the application starts from.
std::vector<Override> featureWiring();
