/*
 * Makes clients for the configured server. The certificate fields are overwritten from the
 * configuration whatever the caller put there, while a body or time limit is replaced only when
 * zero or negative.
 */
#include "core/network/server_http_client.h"

std::shared_ptr<HttpClient> createServerHttpClient(const std::optional<ServerConfig> &config, HttpClientOptions options)
{
    options.pinnedCertSha256 = config ? config->pinnedCertSha256().value_or(QString()) : QString();
    options.allowSelfSignedCerts = config && config->allowSelfSignedCerts();
    if (options.maxBodyBytes <= 0)
        options.maxBodyBytes = ServerHttpLimits::kDefaultMaxBodyBytes;
    if (options.totalTimeoutMs <= 0)
        options.totalTimeoutMs = ServerHttpLimits::kDefaultTotalTimeoutMs;
    return HttpClient::create(std::move(options));
}
