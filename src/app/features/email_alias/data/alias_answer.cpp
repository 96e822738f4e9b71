/*
 * Reads the created address out of a service's JSON answer, with one reader for each answer shape.
 */
#include "features/email_alias/data/alias_answer.h"

#include "core/network/http_response.h"
#include "core/network/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject objectOf(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Malformed JSON parses to a null document, so it fails here just as a top-level array does.
    if (!doc.isObject())
        throw JsonTypeError(QStringLiteral("response body is not a JSON object"));
    return doc.object();
}

} // namespace

namespace AliasAnswer {

QString addyEmail(const QByteArray &body)
{
    const QJsonObject answer = objectOf(body);
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // {} and {"data": null} both give an empty text rather than an error.
    if (data.isUndefined() || data.isNull())
        return {};
    return JsonRead::text(JsonRead::object(data, "data"), "email");
}

QString simpleLoginEmail(const QByteArray &body)
{
    return JsonRead::text(objectOf(body), "email");
}

} // namespace AliasAnswer
