/*
 * Makes clients for public services. A pin or self-signed choice in the passed options is dropped;
 * positive limits are kept, others get the defaults.
 */
#include "core/network/service_http_client.h"

std::shared_ptr<HttpClient> createServiceHttpClient(HttpClientOptions options)
{
    options.pinnedCertSha256.clear();
    options.allowSelfSignedCerts = false;
    if (options.maxBodyBytes <= 0)
        options.maxBodyBytes = ServiceHttpLimits::kDefaultMaxBodyBytes;
    if (options.totalTimeoutMs <= 0)
        options.totalTimeoutMs = ServiceHttpLimits::kDefaultTotalTimeoutMs;
    return HttpClient::create(std::move(options));
}
