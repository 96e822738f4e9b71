/*
 * Judges whether an HTTP answer to a change of a record can be taken as the server's own: foreign
 * answers are refused first, an empty body passes only for a removal, and otherwise the body must
 * be a JSON object whose record id suits the change.
 */
#include "features/vault/data/write_answer.h"

#include "features/vault/data/sync_fetch_failure.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace WriteAnswer {

namespace {

QString answeredRecordId(const QJsonObject &record)
{
    // "Id" wins whenever present, even if null: {"Id": null, "id": "a"} gives an empty string.
    const QJsonValue id = record.contains(QLatin1String("Id")) ? record.value(QLatin1String("Id"))
                                                               : record.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

} // namespace

bool isServers(const HttpResponse &response, Change change, const QString &id)
{
    if (SyncFetch::isForeignAnswer(response))
        return false;
    // Standard servers answer a trash, restore or delete with an empty 200.
    if (response.body.trimmed().isEmpty())
        return change == Change::Removal;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QString answered = answeredRecordId(document.object());
    switch (change) {
    // Without the empty check, an answer that carries no id would match an empty `id`.
    case Change::Update: return !answered.isEmpty() && answered.compare(id, Qt::CaseInsensitive) == 0;
    case Change::Create: return !answered.isEmpty();
    case Change::Removal: return id.isEmpty() || answered.compare(id, Qt::CaseInsensitive) == 0;
    }
    return false;
}

} // namespace WriteAnswer
