#include "core/network/http_client_provider.h"

#include "core/network/certificate_pin.h"
#include "core/network/dual_url_interceptor.h"

std::shared_ptr<HttpClient> buildSharedHttpClient(const std::optional<ServerConfig> &config,
                                                  ProviderContainer *container)
{
    HttpClientOptions options;
    options.baseUrl = config ? config->baseUrl() : QString();
    options.connectTimeoutMs = 1000
                               * (config ? config->connectTimeoutSeconds()
                                         : ServerConfig::defaultConnectTimeoutSeconds);
    options.receiveTimeoutMs = 1000 * ServerConfig::defaultReceiveTimeoutSeconds;
    options.headers = {{"Content-Type", "application/json"}};
    const QString pin = config ? config->pinnedCertSha256().value_or(QString()) : QString();
    const bool allowSelfSigned = config && config->allowSelfSignedCerts();
    options.acceptRejectedCertificate = [pin, allowSelfSigned](const QByteArray &der) {
        return acceptRejectedCertificate(der, pin, allowSelfSigned);
    };
    auto client = HttpClient::create(std::move(options));
    client->addInterceptor(std::make_shared<DualUrlInterceptor>(container));
    return client;
}
