/*
 * Decides from a sync answer whether a queued change took effect. ServerState indexes the answer's
 * rows by id once; fateOf then checks that the list it needs is present, parses the entry's body
 * and compares it with the matching rows. Updates go another way: itemCarries walks the sent
 * record against the server's item through carries and sameValue, which call each other for nested
 * objects. Cipher strings are compared as text, so nothing is decrypted here.
 */
#include "features/server_vault/data/sent_change_settlement.h"

#include <QDateTime>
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

// Descends through arrays and objects to any depth and ignores the keys, so a cipher string counts
// wherever it stands. Numbers, booleans, null and plain text add nothing.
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
    // The camel spelling wins when both are present, even if its value is null. The name must not
    // be empty, as its first character is rewritten below.
    if (object.contains(camel))
        return object.value(camel);
    QString pascal = camel;
    pascal[0] = pascal.at(0).toUpper();
    return object.value(pascal);
}

QJsonObject objectOf(const QByteArray &json)
{
    // Text that does not parse, or whose top level is not an object, gives an empty object, so
    // lookups in it find nothing rather than fail.
    return QJsonDocument::fromJson(json).object();
}

// A missing, null or empty date counts as not in the trash.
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

// What only the request carries: the server keeps it nowhere in the item.
const QLatin1String kRequestOnly[] = {QLatin1String("lastKnownRevisionDate")};

// What a record carries only when the item it was made from had it: left out, it was not there.
const QLatin1String kSentWhenHeld[] = {QLatin1String("passwordHistory"), QLatin1String("key"),
                                       QLatin1String("fido2Credentials"), QLatin1String("uriChecksum")};

// The server's member under the record's key, in whichever spelling the server gave it.
QJsonValue serverMember(const QJsonObject &object, const QString &key)
{
    const auto exact = object.constFind(key);
    if (exact != object.constEnd())
        return *exact;
    // Slower than member() but freer: the whole key is compared without regard to case, not just
    // its first letter.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

bool isNothing(const QJsonValue &value)
{
    // An empty string is a value here, so "" and null do not count as the same.
    return value.isUndefined() || value.isNull() || (value.isArray() && value.toArray().isEmpty());
}

// The instant an ISO-8601 date and time names; none for any other text. Without a zone it is UTC,
// as servers write theirs.
std::optional<qint64> instantOf(const QString &text)
{
    if (text.size() < 19 || text.at(4) != QLatin1Char('-') || text.at(10) != QLatin1Char('T'))
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // Only the label changes, the clock reading stays: 10:00 without a zone becomes 10:00 UTC.
    // Left as local time, the result would depend on the zone of the machine.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeSpec(Qt::UTC);
    return at.toMSecsSinceEpoch();
}

// Declared ahead because sameValue and carries call each other.
bool carries(const QJsonObject &server, const QJsonObject &record);

bool sameValue(const QJsonValue &server, const QJsonValue &sent)
{
    // Settles every case in which either side is nothing, so the comparisons below see two real
    // values. A record's null folder thus matches a server item without that member.
    if (isNothing(sent) || isNothing(server))
        return isNothing(sent) && isNothing(server);
    if (sent.isString() && server.isString()) {
        const QString a = sent.toString();
        const QString b = server.toString();
        if (a == b)
            return true;
        // Two spellings of one instant are equal, such as 10:00:00Z and 12:00:00+02:00 on the same
        // day. The test of `at` matters: two texts that are no dates both give none, and would
        // otherwise compare as equal.
        const std::optional<qint64> at = instantOf(a);
        return at && at == instantOf(b);
    }
    if (sent.isDouble() && server.isDouble())
        return sent.toDouble() == server.toDouble();
    if (sent.isBool() && server.isBool())
        return sent.toBool() == server.toBool();
    if (sent.isArray() && server.isArray()) {
        const QJsonArray a = sent.toArray();
        const QJsonArray b = server.toArray();
        if (a.size() != b.size())
            return false;
        // Elements are compared by position, so the same elements in another order count as
        // different.
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!sameValue(b.at(i), a.at(i)))
                return false;
        return true;
    }
    if (sent.isObject() && server.isObject())
        return carries(server.toObject(), sent.toObject());
    return false;
}

// The comparison runs from the record's side: members only the server has are passed over, except
// those in kSentWhenHeld. As nested objects come through here too, that exception applies at every
// depth, for instance to a checksum inside one address of a list.
bool carries(const QJsonObject &server, const QJsonObject &record)
{
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        if (!sameValue(serverMember(server, it.key()), it.value()))
            return false;
    for (const QLatin1String &held : kSentWhenHeld)
        if (!record.contains(held) && !isNothing(serverMember(server, held)))
            return false;
    return true;
}

} // namespace

QSet<QString> cipherStringsOf(const QByteArray &json)
{
    QSet<QString> strings;
    collectCipherStrings(QJsonDocument::fromJson(json).object(), strings);
    return strings;
}

bool itemCarries(const QJsonObject &serverItem, const QJsonObject &record)
{
    QJsonObject sent = record;
    // Removed from a copy and at the top level only; the server's item lacks this member, so
    // leaving it in would make the comparison fail.
    for (const QLatin1String &member : kRequestOnly)
        sent.remove(member);
    return carries(serverItem, sent);
}

QStringList itemsChangedBy(const QueuedWrite &write)
{
    const QString &action = write.action;
    if (action == QLatin1String("trash") || action == QLatin1String("restore")
        || action.startsWith(QLatin1String("attachment-delete:")))
        return {write.cipherId};
    // Any other action gives an empty list, deletions for good included, as those leave no item
    // whose revision could matter.
    if (action != QLatin1String("bulk-trash"))
        return {};
    return idsIn(objectOf(write.payload.value(QStringLiteral("body")).toString().toUtf8()));
}

// The maps point at the rows inside `answer`, and m_answer is a reference to it, so the answer
// must outlive this object and its rows must not change meanwhile. Collections are kept as bare
// ids because only their presence is asked for.
ServerState::ServerState(const CachedAnswerRows &answer, SyncResponse::Lists present)
    : m_answer(answer), m_present(present)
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
    // An empty set is contained in every set, so without this check a body with no cipher strings
    // would match the first item.
    if (record.isEmpty())
        return false;
    for (const StoredRow &row : m_answer.rows) {
        if (row.kind != StoredRowKind::Item)
            continue;
        const QSet<QString> strings = cipherStringsOf(row.json);
        // The size comparison is a cheap way out before the containment test: a record with five
        // strings cannot be held by an item with three.
        if (record.size() <= strings.size() && strings.contains(record))
            return true;
    }
    return false;
}

bool ServerState::shownBy(const QString &action) const
{
    static const QStringList byItems{QStringLiteral("trash"),       QStringLiteral("restore"),
                                     QStringLiteral("remove"),      QStringLiteral("bulk-trash"),
                                     QStringLiteral("bulk-remove"), QStringLiteral("item-create")};
    if (byItems.contains(action) || action.startsWith(QLatin1String("attachment-delete:")))
        return m_present.ciphers;
    if (action.startsWith(QLatin1String("folder-")))
        return m_present.folders;
    if (action == QLatin1String("collection-delete"))
        return m_present.collections;
    // A kind this version cannot tell is not judged by any list.
    return true;
}

Fate ServerState::fateOf(const QueuedWrite &write) const
{
    const QString &action = write.action;
    // Must come before the checks below, which read a missing row as a deletion: with no item list
    // at all, every "remove" would look done.
    if (!shownBy(action))
        return Fate::Untold;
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
        // Done only when it holds for each id. With a gone and b in the trash it is Done; with b
        // still live the whole entry is NotDone. An empty list is Done, as nothing was asked for.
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
        // The new folder's id is not known from the request, so the folder is looked for by its
        // name's stored text.
        return fateIf(std::any_of(m_folders.cbegin(), m_folders.cend(), [&name](const StoredRow *row) {
            return member(objectOf(row->json), QStringLiteral("name")).toString() == name;
        }));
    }
    // Folder and collection changes find their object by this id from the payload, not by the
    // entry's cipherId.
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
        // Everything after the first colon is the attachment's id: "attachment-delete:abc" gives
        // "abc".
        const QString attachment = action.mid(action.indexOf(QLatin1Char(':')) + 1);
        const StoredRow *row = item(lane);
        if (!row)
            return Fate::Done;
        // An item without an attachments member gives an empty array, for which none_of is true,
        // so the removal counts as done.
        const QJsonArray attachments = member(objectOf(row->json), QStringLiteral("attachments")).toArray();
        return fateIf(std::none_of(attachments.cbegin(), attachments.cend(), [&attachment](const QJsonValue &a) {
            return member(a.toObject(), QStringLiteral("id")).toString() == attachment;
        }));
    }
    return Fate::Unknown;
}

} // namespace SentChangeSettlement
