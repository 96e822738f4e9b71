#pragma once

#include "shell/feature_wiring.h"

#include <vector>

// The application's wiring of the features followed by a test's own overrides, which win over it:
// a container made from these behaves as the application's, with the test's fakes in place.
inline std::vector<Override> withFeatureWiring(std::vector<Override> overrides = {})
{
    std::vector<Override> all = featureWiring();
    all.insert(all.end(), std::make_move_iterator(overrides.begin()), std::make_move_iterator(overrides.end()));
    return all;
}
