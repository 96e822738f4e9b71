#include "support/feature_wiring.h"

// The tests reach no seam.
std::vector<Override> testProgramWiring()
{
    return {};
}
