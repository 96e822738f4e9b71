/*
 * Turns the optional server configuration into client options, has createServerHttpClient build
 * the client from them, then adds the interceptor that is asked when a request fails.
 */
#include "core/network/http_client_provider.h"

#include "core/network/dual_url_interceptor.h"
#include "core/network/server_http_client.h"

std::shared_ptr<HttpClient> buildSharedHttpClient(const std::optional<ServerConfig> &config,
                                                  ProviderContainer *container)
{
    HttpClientOptions options;
    options.baseUrl = config ? config->baseUrl() : QString();
    // The configuration counts in seconds, the client in milliseconds: 5 becomes 5000.
    options.connectTimeoutMs = 1000
                               * (config ? config->connectTimeoutSeconds()
                                         : ServerConfig::kDefaultConnectTimeoutSeconds);
    options.receiveTimeoutMs = 1000 * ServerConfig::kDefaultReceiveTimeoutSeconds;
    // Only a default: a request that sets its own Content-Type, such as a form, keeps it.
    options.headers = {{"Content-Type", "application/json"}};
    auto client = createServerHttpClient(config, std::move(options));
    client->addInterceptor(std::make_shared<DualUrlInterceptor>(container));
    return client;
}
