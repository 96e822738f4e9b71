/*
 * Turns the body of an audit log response into a page of entries. readAuditLogAnswer checks the
 * outer object, unwraps its data and hands each element of "items" to auditLogEntryFromJson, which
 * gets the time from readTimestamp. An error in a single entry is thrown through to the caller, so
 * a page is read whole or not at all.
 */
#include "features/audit_log/data/audit_log_answer.h"

#include "core/network/json_read.h"
#include "core/network/product_api.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

QDateTime readTimestamp(const QJsonObject &json)
{
    const std::optional<QString> text = JsonRead::optText(json, "timestamp");
    if (!text)
        throw JsonTypeError(QStringLiteral("timestamp is missing"));
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(*text, Qt::ISODate);
    if (!time.isValid())
        throw JsonTypeError(QStringLiteral("timestamp is not a date-time: ") + *text);
    // Without an offset Qt reads local time already; with one, it is converted.
    return time.toLocalTime();
}

} // namespace

AuditLogEntry auditLogEntryFromJson(const QJsonObject &json)
{
    JsonRead::optText(json, "id"); // not kept, but a text when present
    AuditLogEntry entry;
    entry.action = JsonRead::text(json, "action");
    entry.targetId = JsonRead::optText(json, "targetId");
    entry.detail = JsonRead::optText(json, "detail");
    entry.timestamp = readTimestamp(json);
    return entry;
}

AuditLogPageData readAuditLogAnswer(const QByteArray &body, int page, int pageSize,
                                    const std::optional<QString> &action)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        throw JsonTypeError(QStringLiteral("response body is not a JSON object"));
    AuditLogPageData result;
    // Set before the data is looked at, so that the early return below still carries the requested
    // page, size and filter.
    result.page = page;
    result.pageSize = pageSize;
    result.action = action;
    const std::optional<QJsonObject> data = productApiData(document.object());
    if (!data)
        return result;
    for (const QJsonValue &value : JsonRead::list(*data, "items"))
        result.items.append(auditLogEntryFromJson(JsonRead::object(value, "entry")));
    // Without a count from the server the entries at hand are the total: 3 items and no totalCount
    // give 3, which at a page size of 50 is one page.
    result.totalCount =
        truncatedInt(data->value(QLatin1String("totalCount")), "totalCount").value_or(int(result.items.size()));
    result.page = truncatedInt(data->value(QLatin1String("page")), "page").value_or(page);
    result.pageSize = truncatedInt(data->value(QLatin1String("pageSize")), "pageSize").value_or(pageSize);
    // totalPages() divides by this value, so a zero must not get into the result.
    if (result.pageSize < 1)
        throw JsonTypeError(QStringLiteral("pageSize is below 1: %1").arg(result.pageSize));
    return result;
}
