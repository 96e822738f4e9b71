#pragma once

#include "foundation/state/provider.h"
#include "platform/dns_sd/avahi_service_browser.h"

// How the application makes DNS-SD browsers; tests override it with fake browsers.
inline const Provider<DnsSdBrowserFactory> dnsSdBrowserFactoryProvider{
    [](Ref &) { return std::make_shared<DnsSdBrowserFactory>(AvahiServiceBrowser::factory()); }};
