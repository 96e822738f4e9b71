#include "features/server_vault/data/vault_auth_interceptor.h"

#include "core/network/http_client.h"

// The client awaits its interceptor inside the request it runs: `client` outlives the task.
QCoro::Task<std::optional<HttpResponse>> VaultAuthInterceptor::onError(HttpException error, HttpClient &client)
{
    if (error.kind() != HttpException::Kind::BadResponse || error.status() != 401
        || error.request().extra.value(QLatin1String(kRetryMark)).toBool()) {
        co_return std::nullopt;
    }
    HttpRequest retry = error.request();
    const std::optional<QString> token = co_await m_refresher(client.options().baseUrl);
    if (!token)
        co_return std::nullopt;
    retry.setHeader("Authorization", "Bearer " + token->toUtf8());
    retry.extra.insert(QLatin1String(kRetryMark), true);
    // A failed retry is not thrown from here: an exception leaving an interceptor's coroutine
    // corrupts memory with this compiler. The first failure is passed on instead; for the 401
    // that matters here it carries the same status.
    std::optional<HttpResponse> answer;
    try {
        QCoro::Task<HttpResponse> sent = client.send(std::move(retry));
        answer = co_await sent;
    } catch (const HttpException &) {
        // No answer: the first failure goes on, as said above.
    }
    co_return answer;
}
