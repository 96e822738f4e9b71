#include "features/server_vault/data/write_answer.h"

#include "core/network/api_answer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace WriteAnswer {

namespace {

QJsonValue caseless(const QJsonObject &record, QLatin1String pascal, QLatin1String camel)
{
    return record.contains(pascal) ? record.value(pascal) : record.value(camel);
}

QString answeredRecordId(const QJsonObject &record)
{
    const QJsonValue id = caseless(record, QLatin1String("Id"), QLatin1String("id"));
    if (id.isString())
        return id.toString();
    // Newer servers answer an attachment's removal with the item it was taken from.
    const QJsonValue item = caseless(record, QLatin1String("Cipher"), QLatin1String("cipher"));
    return item.isObject() ? answeredRecordId(item.toObject()) : QString();
}

} // namespace

bool isServers(const HttpResponse &response, Change change, const QString &id)
{
    if (!ApiAnswer::isApis(response))
        return false;
    // Standard servers answer a trash, restore or delete with an empty 200, which a proxy may
    // label as a page.
    if (response.body.trimmed().isEmpty())
        return change == Change::Removal;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QString answered = answeredRecordId(document.object());
    switch (change) {
    case Change::Update: return !answered.isEmpty() && answered.compare(id, Qt::CaseInsensitive) == 0;
    case Change::Create: return !answered.isEmpty();
    case Change::Removal: return id.isEmpty() || answered.compare(id, Qt::CaseInsensitive) == 0;
    }
    return false;
}

} // namespace WriteAnswer
