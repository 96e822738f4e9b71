#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// The tray icon behind the tray's service.
std::vector<Override> trayWiring();
