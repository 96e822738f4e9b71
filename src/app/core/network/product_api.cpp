/*
 * Helpers for the product's own routes: unwrapping their answers, making a client for checks,
 * posting long lists in batches and reading numbers as int. postInBatches() passes each answer
 * through productApiData() before it takes the results.
 */
#include "core/network/product_api.h"

#include "core/network/json_read.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<QJsonObject> productApiData(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QLatin1String("data"));
    // Compared as a JSON value, so 1 or "true" does not count as success.
    if (answer.value(QLatin1String("success")) != QJsonValue(true) || !data.isObject())
        return std::nullopt;
    return data.toObject();
}

std::shared_ptr<HttpClient> productCheckClient(const HttpClient &shared, const QString &accessToken,
                                               int connectTimeoutMs, int receiveTimeoutMs)
{
    HttpClientOptions options = shared.options();
    options.connectTimeoutMs = connectTimeoutMs;
    options.receiveTimeoutMs = receiveTimeoutMs;
    // Replaces the whole header list, so the shared client's default headers are not carried over.
    options.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Content-Type", "application/json"}};
    return HttpClient::create(std::move(options));
}

// The parameters are taken by value because the coroutine outlives the call expression: references
// could dangle once it is suspended.
QCoro::Task<QList<QJsonArray>> postInBatches(std::shared_ptr<HttpClient> client, QString path, QString bodyKey,
                                             QStringList values, int batchSize, HttpRequestOptions options)
{
    QList<QJsonArray> results;
    // With 250 values and a batch size of 100 this sends 100, 100 and 50; without values it sends
    // nothing. batchSize must be positive, or start would never advance to the end.
    for (qsizetype start = 0; start < values.size(); start += batchSize) {
        const QJsonObject body{{bodyKey, QJsonArray::fromStringList(values.mid(start, batchSize))}};
        QCoro::Task<HttpResponse> sending = client->postJson(path, QJsonDocument(body), options);
        const HttpResponse response = co_await sending;
        const std::optional<QJsonObject> data = productApiData(response.jsonObject());
        // A skipped batch leaves no entry, so a position in the results need not match the batch
        // number.
        if (!data)
            continue;
        results.append(JsonRead::list(*data, "results"));
    }
    co_return results;
}

std::optional<int> truncatedInt(const QJsonValue &value, const char *what)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        throw JsonTypeError(QStringLiteral("%1 is not a number").arg(QLatin1String(what)));
    const double number = std::trunc(value.toDouble());
    // Clamped before the cast, as converting an out-of-range double to int is undefined. 3e9 gives
    // 2147483647, and -2.7 gives -2.
    return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}
