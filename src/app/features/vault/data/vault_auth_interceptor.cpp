/*
 * Answers a 401 by fetching a new token and sending the request once more; for other failures, or
 * without a token, it returns nullopt.
 */
#include "features/vault/data/vault_auth_interceptor.h"

#include "core/network/http_client.h"

QCoro::Task<std::optional<HttpResponse>> VaultAuthInterceptor::onError(const HttpException &error,
                                                                       HttpClient &client)
{
    if (error.kind() != HttpException::Kind::BadResponse || error.status() != 401
        || error.request().extra.value(QLatin1String(retryMark)).toBool()) {
        co_return std::nullopt;
    }
    HttpRequest retry = error.request();
    const std::optional<QString> token = co_await m_refresher(client.options().baseUrl);
    if (!token)
        co_return std::nullopt;
    retry.setHeader("Authorization", "Bearer " + token->toUtf8());
    // Marks the retry, so that a second 401 stops at the check above.
    retry.extra.insert(QLatin1String(retryMark), true);
    co_return co_await client.send(std::move(retry));
}
