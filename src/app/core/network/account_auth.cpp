#include "core/network/account_auth.h"

#include "core/errors.h"

QCoro::Task<HttpRequestOptions> accountRequestOptions(SecureStorageService &storage)
{
    const std::optional<QString> token = co_await storage.getAccessToken();
    if (!token || token->isEmpty())
        throw StateError(QStringLiteral("not_authenticated"));
    HttpRequestOptions options;
    options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
    co_return options;
}
