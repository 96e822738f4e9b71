#pragma once

#include "core/network/http_interceptor.h"

#include <QPointer>

class ProviderContainer;

// The shared client's failover: a read (GET, HEAD) that could not reach the server (connection
// error or a time-out) is sent once more to the configured external URL, with the same
// certificate policy. When that is answered, the external URL becomes the active one; when it
// fails, the caller gets the first failure. A write is never sent again: one that timed out may
// have reached the server, and a second copy would create a second item.
class DualUrlInterceptor : public HttpInterceptor
{
public:
    static constexpr const char *kRetryMark = "dual_url_retry";

    explicit DualUrlInterceptor(ProviderContainer *container) : m_container(container) {}

    QCoro::Task<std::optional<HttpResponse>> onError(HttpException error, HttpClient &client) override;

    // Whether a request with this method changes nothing on the server, so that sending it
    // twice is harmless.
    static bool isReplayable(const QByteArray &method);

private:
    QCoro::Task<std::optional<HttpResponse>> retryOnExternal(HttpRequest request, QString externalUrl);

    QPointer<ProviderContainer> m_container;
};
