#pragma once

#include "features/lan_discovery/data/lan_discovery_service.h"
#include "foundation/state/state.h"
#include "support/fake_clock.h"
#include "support/fake_dns_sd_browser.h"

#include <vector>

// Fake DNS-SD browsers and a fake clock for a container: LAN scans that a test drives by hand.
struct FakeLanDiscovery
{
    FakeDnsSdBrowserFactory browsers;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    std::vector<Override> overrides()
    {
        return {
            dnsSdBrowserFactoryProvider.overrideWithValue(std::make_shared<DnsSdBrowserFactory>(browsers.factory())),
            clockProvider.overrideWithValue(clock),
        };
    }
};
