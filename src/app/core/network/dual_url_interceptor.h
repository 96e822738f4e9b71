#pragma once

#include "core/network/http_interceptor.h"

#include <QPointer>

class ProviderContainer;

// The shared client's failover: a request that could not reach the server (connection error
// or a time-out) is sent once more to the configured external URL, on a plain client with the
// platform's own certificate checks. When that is answered, the external URL becomes the active
// one; when it fails, the caller gets the first failure.
class DualUrlInterceptor : public HttpInterceptor
{
public:
    static constexpr const char *retryMark = "dual_url_retry";

    explicit DualUrlInterceptor(ProviderContainer *container) : m_container(container) {}

    QCoro::Task<std::optional<HttpResponse>> onError(const HttpException &error, HttpClient &client) override;

private:
    QCoro::Task<std::optional<HttpResponse>> retryOnExternal(HttpRequest request, QString externalUrl);

    QPointer<ProviderContainer> m_container;
};
