#pragma once

#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/sync_response.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Tells from a sync's answer what became of changes that went out and whose answer never came
// (a kill, a quit, a time-out, a lost connection): the server's own state is the only witness,
// and only an exact one. A create is found by an item holding every cipher string it sent; an
// update is done only when the server's item carries every value its record sent (itemCarries),
// never when it merely holds the record's cipher strings: an edit sends back the server's own
// cipher strings for all it left alone, so one that only removes a value, or changes a plain one
// such as the folder, holds none of its own. Nothing is placed on an item by likeness of its
// decrypted values. An answer without the list a kind of change is judged by settles nothing of
// that kind: absence from a list that is not there shows nothing.
namespace SentChangeSettlement {

// The cipher strings a record holds. Each is made with a fresh random IV, so an object holding
// every cipher string a record sent was stored from that record and from nothing else.
QSet<QString> cipherStringsOf(const QByteArray &json);

// Whether the server's item is what an update's `record` made of it: every member the record
// sent has the same value there, cipher strings compared as strings, plain values (folder,
// favourite, re-prompt, type, owner, collections) as values, dates as instants; null, an empty
// list and absence count as one, so a value the record clears must be gone there too. Of the
// values the record carries only when the item has them (password history, item key, passkeys,
// an address's checksum), one it leaves out must be absent there as well. The request's own
// members (the last known revision) are aside, and so are those only the server writes (its
// dates, ids and permissions). Either key spelling is read on the server's side.
bool itemCarries(const QJsonObject &serverItem, const QJsonObject &record);

// The items whose revision a request entry moves on: its lane's, or a bulk change's list.
QStringList itemsChangedBy(const QueuedWrite &write);

enum class Fate {
    Done,    // the server shows the change carried out (or left with nothing to do)
    NotDone, // the server shows it not carried out: it is sent again
    Unknown, // a kind this version cannot tell: it goes, as such entries do
    Untold,  // the answer lacks the list it is judged by: it waits for an answer that has it
};

// The answer's objects by id, read once for every entry settled against it. `present`: the lists
// the answer carried.
class ServerState
{
public:
    ServerState(const CachedAnswerRows &answer, SyncResponse::Lists present);

    // A request entry's fate: a move to the trash by the item's deleted date, a restore by its
    // absence, a deletion for good by the item's absence, a folder's change by the folder, a
    // collection's deletion by the collection, an attachment's removal by the item's attachments,
    // a create by an object holding the record sent.
    Fate fateOf(const QueuedWrite &write) const;

private:
    // Whether the answer carries the list that shows what became of a change of this kind.
    bool shownBy(const QString &action) const;
    const StoredRow *item(const QString &id) const { return m_items.value(id); }
    bool itemHoldsRecordOf(const QByteArray &body) const;

    const CachedAnswerRows &m_answer;
    SyncResponse::Lists m_present;
    QHash<QString, const StoredRow *> m_items;
    QHash<QString, const StoredRow *> m_folders;
    QSet<QString> m_collections;
};

} // namespace SentChangeSettlement
