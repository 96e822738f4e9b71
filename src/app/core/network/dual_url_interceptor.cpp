#include "core/network/dual_url_interceptor.h"

#include "core/config/server_config_notifier.h"
#include "core/network/http_client.h"
#include "core/network/server_http_client.h"
#include "foundation/state/provider_container.h"

QCoro::Task<std::optional<HttpResponse>> DualUrlInterceptor::onError(HttpException error, HttpClient &)
{
    if (!error.isConnectionFailure() || !isReplayable(error.request().method)
        || error.request().extra.value(kRetryMark).toBool() || !m_container)
        co_return std::nullopt;
    // The configuration of the moment of the failure, not of the request.
    const std::optional<ServerConfig> config = m_container->read(serverConfigProvider).valueOrNull();
    if (!config || !config->externalUrl() || config->externalUrl()->isEmpty())
        co_return std::nullopt;
    co_return co_await retryOnExternal(error.request(), *config->externalUrl());
}

bool DualUrlInterceptor::isReplayable(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

QCoro::Task<std::optional<HttpResponse>> DualUrlInterceptor::retryOnExternal(HttpRequest request, QString externalUrl)
{
    request.extra.insert(kRetryMark, true);
    request.baseUrl = externalUrl;
    // The same server on its other address: the same certificate policy applies.
    const auto plain = createServerHttpClient(
        m_container ? m_container->read(serverConfigProvider).valueOrNull() : std::nullopt, {});
    std::optional<HttpResponse> answer;
    try {
        answer = co_await plain->send(std::move(request));
    } catch (const HttpException &) {
        // The caller learns about the first failure, not the retry's.
    }
    if (answer && m_container)
        m_container->read(serverConfigProvider.notifier).setActiveUrl(externalUrl);
    co_return answer;
}
