#pragma once

#include "foundation/state/provider.h"

#include <memory>

struct AppResetSteps;
struct DeviceEraseSteps;

// The features' steps in erasing this device's data (a remote wipe, a reset) and around a reset,
// in the order they run: the lists that featureWiring() installs.
std::shared_ptr<DeviceEraseSteps> makeDeviceEraseSteps(Ref &ref);
std::shared_ptr<AppResetSteps> makeAppResetSteps(Ref &ref);
