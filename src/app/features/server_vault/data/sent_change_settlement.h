#pragma once

#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Tells from a sync's answer what became of changes that went out and whose answer never came
// (a kill, a quit, a time-out, a lost connection): the server's own state is the only witness.
namespace SentChangeSettlement {

// The cipher strings a record holds. Each is made with a fresh random IV, so an object holding
// every cipher string a record sent was stored from that record and from nothing else.
QSet<QString> cipherStringsOf(const QByteArray &json);

// The items whose revision a request entry moves on: its lane's, or a bulk change's list.
QStringList itemsChangedBy(const QueuedWrite &write);

enum class Fate {
    Done,    // the server shows the change carried out (or left with nothing to do)
    NotDone, // the server shows it not carried out: it is sent again
    Unknown, // a kind this version cannot tell: it goes, as such entries do
};

// The answer's objects by id, read once for every entry settled against it.
class ServerState
{
public:
    explicit ServerState(const CachedAnswerRows &answer);

    // A request entry's fate: a move to the trash by the item's deleted date, a restore by its
    // absence, a deletion for good by the item's absence, a folder's change by the folder, a
    // collection's deletion by the collection, an attachment's removal by the item's attachments,
    // a create by an object holding the record sent.
    Fate fateOf(const QueuedWrite &write) const;

private:
    const StoredRow *item(const QString &id) const { return m_items.value(id); }
    bool itemHoldsRecordOf(const QByteArray &body) const;

    const CachedAnswerRows &m_answer;
    QHash<QString, const StoredRow *> m_items;
    QHash<QString, const StoredRow *> m_folders;
    QSet<QString> m_collections;
};

} // namespace SentChangeSettlement
