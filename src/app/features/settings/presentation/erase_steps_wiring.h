#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The features' steps in erasing this device's data (a remote wipe, a reset), in the order they
// run: the settings' screens are the lowest place that sees the devices and every feature that
// keeps something on the device.
std::vector<Override> eraseStepsWiring();
