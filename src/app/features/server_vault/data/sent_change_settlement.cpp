#include "features/server_vault/data/sent_change_settlement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SentChangeSettlement {

namespace {

bool isCipherString(const QString &text)
{
    // "<type>.<iv>|<data>[|<mac>]"
    return text.size() > 3 && text.at(0).isDigit() && text.at(1) == QLatin1Char('.') && text.contains(QLatin1Char('|'));
}

void collectCipherStrings(const QJsonValue &value, QSet<QString> &into)
{
    if (value.isString()) {
        if (isCipherString(value.toString()))
            into.insert(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectCipherStrings(element, into);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            collectCipherStrings(it.value(), into);
    }
}

// Servers spell their keys in camel or Pascal case.
QJsonValue member(const QJsonObject &object, const QString &camel)
{
    if (object.contains(camel))
        return object.value(camel);
    QString pascal = camel;
    pascal[0] = pascal.at(0).toUpper();
    return object.value(pascal);
}

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

bool isTrashed(const StoredRow &item)
{
    const QJsonValue deleted = member(objectOf(item.json), QStringLiteral("deletedDate"));
    return deleted.isString() && !deleted.toString().isEmpty();
}

// The items a bulk change's body names.
QStringList idsIn(const QJsonObject &body)
{
    QStringList ids;
    for (const QJsonValue &id : member(body, QStringLiteral("ids")).toArray())
        ids.append(id.toString());
    return ids;
}

Fate fateIf(bool done)
{
    return done ? Fate::Done : Fate::NotDone;
}

} // namespace

QSet<QString> cipherStringsOf(const QByteArray &json)
{
    QSet<QString> strings;
    collectCipherStrings(QJsonDocument::fromJson(json).object(), strings);
    return strings;
}

QStringList itemsChangedBy(const QueuedWrite &write)
{
    const QString &action = write.action;
    if (action == QLatin1String("trash") || action == QLatin1String("restore")
        || action.startsWith(QLatin1String("attachment-delete:")))
        return {write.cipherId};
    if (action != QLatin1String("bulk-trash"))
        return {};
    return idsIn(objectOf(write.payload.value(QStringLiteral("body")).toString().toUtf8()));
}

ServerState::ServerState(const CachedAnswerRows &answer) : m_answer(answer)
{
    for (const StoredRow &row : answer.rows) {
        switch (row.kind) {
        case StoredRowKind::Item: m_items.insert(row.id, &row); break;
        case StoredRowKind::Folder: m_folders.insert(row.id, &row); break;
        case StoredRowKind::Collection: m_collections.insert(row.id); break;
        }
    }
}

bool ServerState::itemHoldsRecordOf(const QByteArray &body) const
{
    const QSet<QString> record = cipherStringsOf(body);
    if (record.isEmpty())
        return false;
    for (const StoredRow &row : m_answer.rows) {
        if (row.kind != StoredRowKind::Item)
            continue;
        const QSet<QString> strings = cipherStringsOf(row.json);
        if (record.size() <= strings.size() && strings.contains(record))
            return true;
    }
    return false;
}

Fate ServerState::fateOf(const QueuedWrite &write) const
{
    const QString &action = write.action;
    const QString lane = write.cipherId;
    const QJsonObject body = objectOf(write.payload.value(QStringLiteral("body")).toString().toUtf8());
    const QString name = member(body, QStringLiteral("name")).toString();
    const QStringList ids = idsIn(body);

    if (action == QLatin1String("trash")) {
        const StoredRow *row = item(lane);
        return fateIf(!row || isTrashed(*row));
    }
    if (action == QLatin1String("restore")) {
        // Gone for good meanwhile: nothing is left to restore.
        const StoredRow *row = item(lane);
        return fateIf(!row || !isTrashed(*row));
    }
    if (action == QLatin1String("remove"))
        return fateIf(!item(lane));
    if (action == QLatin1String("bulk-trash")) {
        return fateIf(std::all_of(ids.cbegin(), ids.cend(), [this](const QString &id) {
            const StoredRow *row = item(id);
            return !row || isTrashed(*row);
        }));
    }
    if (action == QLatin1String("bulk-remove"))
        return fateIf(std::none_of(ids.cbegin(), ids.cend(), [this](const QString &id) { return item(id); }));
    if (action == QLatin1String("item-create"))
        return fateIf(itemHoldsRecordOf(write.payload.value(QStringLiteral("body")).toString().toUtf8()));
    if (action == QLatin1String("folder-create")) {
        return fateIf(std::any_of(m_folders.cbegin(), m_folders.cend(), [&name](const StoredRow *row) {
            return member(objectOf(row->json), QStringLiteral("name")).toString() == name;
        }));
    }
    const QString answered = write.payload.value(QStringLiteral("answeredId")).toString();
    if (action == QLatin1String("folder-rename")) {
        // Deleted meanwhile: there is nothing left to rename.
        const StoredRow *folder = m_folders.value(answered);
        return fateIf(!folder || member(objectOf(folder->json), QStringLiteral("name")).toString() == name);
    }
    if (action == QLatin1String("folder-delete"))
        return fateIf(!m_folders.contains(answered));
    if (action == QLatin1String("collection-delete"))
        return fateIf(!m_collections.contains(answered));
    if (action.startsWith(QLatin1String("attachment-delete:"))) {
        const QString attachment = action.mid(action.indexOf(QLatin1Char(':')) + 1);
        const StoredRow *row = item(lane);
        if (!row)
            return Fate::Done;
        const QJsonArray attachments = member(objectOf(row->json), QStringLiteral("attachments")).toArray();
        return fateIf(std::none_of(attachments.cbegin(), attachments.cend(), [&attachment](const QJsonValue &a) {
            return member(a.toObject(), QStringLiteral("id")).toString() == attachment;
        }));
    }
    return Fate::Unknown;
}

} // namespace SentChangeSettlement
