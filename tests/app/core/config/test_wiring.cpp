#include "support/feature_wiring.h"

// The core's tests reach no feature's seam.
std::vector<Override> testProgramWiring()
{
    return {};
}
