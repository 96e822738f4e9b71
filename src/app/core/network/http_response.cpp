/*
 * Reads headers and JSON out of a received answer. Header lookup ignores case and gives the first
 * match, or an empty value when there is none.
 */
#include "core/network/http_response.h"

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject HttpResponse::jsonObject() const
{
    // Text that does not parse gives a null document, so an empty or malformed body throws just as
    // an array does.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        throw JsonTypeError(QStringLiteral("response body is not a JSON object"));
    return doc.object();
}

QJsonArray HttpResponse::jsonArray() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isArray())
        throw JsonTypeError(QStringLiteral("response body is not a JSON array"));
    return doc.array();
}
