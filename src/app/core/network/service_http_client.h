#pragma once

#include "core/network/http_client.h"

#include <memory>

// Bounds of every answer from an outside public service unless a client sets its own.
namespace ServiceHttpLimits {
// Far above any icon or JSON answer these services give.
constexpr qint64 kDefaultMaxBodyBytes = qint64(4) << 20;
constexpr int kDefaultTotalTimeoutMs = 60 * 1000;
} // namespace ServiceHttpLimits

// Every client of an outside public service (icon service, alias services) is made here, the
// sibling of createServerHttpClient: the platform's certificate trust only (no pin, never a
// self-signed certificate: these are public HTTPS services), no redirect followed, the answer
// bounds above, and none of the server client's failover or token handling.
std::shared_ptr<HttpClient> createServiceHttpClient(HttpClientOptions options);
