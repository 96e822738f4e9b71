#include "shell/feature_wiring.h"
#include "support/feature_wiring.h"

// A program that tests the shell or the host starts from the application's whole wiring.
std::vector<Override> testProgramWiring()
{
    return featureWiring();
}
