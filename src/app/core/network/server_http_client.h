#pragma once

#include "core/config/server_config.h"
#include "core/network/http_client.h"

#include <memory>
#include <optional>

// Bounds of every answer from the server unless a client sets its own.
namespace ServerHttpLimits {
// Room for the sync answer of a vault of 100,000 items at about 5 KB each.
constexpr qint64 kDefaultMaxBodyBytes = qint64(512) << 20;
// Long enough for that answer over a slow line, short enough that a server trickling bytes
// cannot hold a request open for ever.
constexpr int kDefaultTotalTimeoutMs = 10 * 60 * 1000;
} // namespace ServerHttpLimits

// Every client that talks to the configured server is made here, so that each carries the
// configuration's certificate policy (pin, self-signed choice) and the answer bounds above; none
// follows a redirect (HttpClient never does). Without a configuration no pin applies and
// self-signed certificates are refused.
std::shared_ptr<HttpClient> createServerHttpClient(const std::optional<ServerConfig> &config,
                                                   HttpClientOptions options);
