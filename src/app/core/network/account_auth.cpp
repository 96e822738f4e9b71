#include "core/network/account_auth.h"

#include "core/errors.h"

// The secure storage is a service of the root container, which outlives the task.
QCoro::Task<HttpRequestOptions> accountRequestOptions(SecureStorageService &storage)
{
    const std::optional<QString> token = co_await storage.getAccessToken();
    if (!token || token->isEmpty())
        throw StateError(QStringLiteral("not_authenticated"));
    HttpRequestOptions options;
    options.headers.append({"Authorization", "Bearer " + token->toUtf8()});
    co_return options;
}
