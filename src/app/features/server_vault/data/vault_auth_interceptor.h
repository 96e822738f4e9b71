#pragma once

#include "core/network/http_interceptor.h"

#include <QString>

#include <functional>

// The vault client's answer to a 401: one token refresh and one retry of the request with the
// new token. The retried request is marked, so its own 401 is passed on without a second refresh.
class VaultAuthInterceptor : public HttpInterceptor
{
public:
    // Given the client's base URL, gives a new access token or none.
    using Refresher = std::function<QCoro::Task<std::optional<QString>>(QString baseUrl)>;

    explicit VaultAuthInterceptor(Refresher refresher) : m_refresher(std::move(refresher)) {}

    QCoro::Task<std::optional<HttpResponse>> onError(HttpException error, HttpClient &client) override;

    static constexpr const char *kRetryMark = "_isRetry";

private:
    Refresher m_refresher;
};
