#pragma once

#include "core/network/http_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

// The product's own routes on the configured server answer {"success": true, "data": {...}}.

// The "data" object of such an answer; none unless "success" is true and "data" an object.
std::optional<QJsonObject> productApiData(const QJsonObject &answer);

// A client of its own for a check against the configured server: the shared client's base URL
// and certificate policy (pin, self-signed choice), no failover, the given time-outs, and the
// bearer token with a JSON content type on every request.
std::shared_ptr<HttpClient> productCheckClient(const HttpClient &shared, const QString &accessToken,
                                               int connectTimeoutMs, int receiveTimeoutMs);

// POSTs the values in batches of `batchSize`, in order and one request at a time, as
// {bodyKey: [values…]}; gives the "results" arrays of the answers that carry data (absent
// "results" reads as empty). A failed request or an answer that is not a JSON object throws.
QCoro::Task<QList<QJsonArray>> postInBatches(std::shared_ptr<HttpClient> client, QString path, QString bodyKey,
                                             QStringList values, int batchSize, HttpRequestOptions options = {});

// A JSON number truncated towards zero and clamped to the int range; none when absent or null.
// Throws JsonTypeError for a value of another type.
std::optional<int> truncatedInt(const QJsonValue &value, const char *what);
