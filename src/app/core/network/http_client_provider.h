#pragma once

#include "core/config/server_config.h"
#include "core/config/server_config_notifier.h"
#include "core/network/http_client.h"
#include "foundation/state/provider.h"

// The shared client for paths under the configured server: base URL (active, internal, then
// external), the configured connect time-out, a 10 s receive time-out, JSON content type, the
// certificate policy (pin, else the self-signed switch) and the failover to the external URL.
// Without a configuration it uses the defaults and has no base URL.
std::shared_ptr<HttpClient> buildSharedHttpClient(const std::optional<ServerConfig> &config,
                                                  ProviderContainer *container);

// Rebuilt whenever the configuration state changes; a caller that keeps a client
// (shared_from_this()) keeps the one of the moment it read it.
inline const Provider<HttpClient> httpClientProvider{
    [](Ref &ref) { return buildSharedHttpClient(ref.watch(serverConfigProvider).valueOrNull(), &ref.container()); }};
