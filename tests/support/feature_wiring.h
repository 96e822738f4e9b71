#pragma once

#include "foundation/state/provider_container.h"

#include <initializer_list>
#include <vector>

// The pieces of the features' wiring that a test program's containers start from. Each program
// that starts from them defines this once, in its folder's test_wiring.cpp, from the pieces its
// tests reach; a piece lives in the library of a feature above the tested one, which the folder
// declares in tests/CMakeLists.txt, so a piece it did not declare stops the program's link. The
// programs that test the shell or the host take the application's whole list
// (test_main/app_wiring.cpp).
std::vector<Override> testProgramWiring();

// Pieces of the wiring one after the other, then a test's own overrides, which win over them.
inline std::vector<Override> withWiring(std::initializer_list<std::vector<Override>> pieces,
                                        std::vector<Override> overrides = {})
{
    std::vector<Override> all;
    for (const std::vector<Override> &piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    all.insert(all.end(), std::make_move_iterator(overrides.begin()), std::make_move_iterator(overrides.end()));
    return all;
}

// The program's wiring followed by a test's own overrides, which win over it: a container made
// from these behaves as the application's as far as the program's tests reach, with the test's
// fakes in place.
inline std::vector<Override> withFeatureWiring(std::vector<Override> overrides = {})
{
    return withWiring({testProgramWiring()}, std::move(overrides));
}
