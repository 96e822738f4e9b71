#pragma once

#include "features/server_vault/data/offline_store/cache_owner.h"
#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "core/storage/db_crypto_service.h"
#include "foundation/state/provider.h"
#include "foundation/worker/worker_runner.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

struct sqlite3;

// One decoded row of the offline write queue.
struct QueuedWrite
{
    qint64 id = 0;
    QString cipherId;
    QString action;         // "update" or "delete", or what setQueuedWriteAction gave it
    QJsonObject payload;    // the item record to send, values already cipher strings
    QByteArray payloadJson; // the same record as queued, keys in their order
    // The record as it went out when its answer never came (a create's first record, an update
    // sent before a crash or a lost connection): what the next sync compares the server's item
    // with. Empty while the change was never sent.
    QByteArray sentJson;
    // Given anew each time the row is written: a delivery removes or changes the row only while it
    // still holds the number it read, and an item's entries go out in its order.
    quint64 seq = 0;
    // The item's revision moved on without this device learning it (a move to the trash is
    // answered without one): its update asks the server for it before it goes.
    bool revisionUnknown = false;
};

// The server mode's local cache, "vault_cache.db" in the app-data directory: the last sync answer,
// every value an encrypted blob. The changes not yet delivered to the server (the outbox) live in
// a small database of their own, "vault_outbox.db", one item's entries in the order they were
// made, each on disk before it is reported or its request goes, so that damage to the big file
// cannot take them. A flush is a wait for the disk, paid once per step of a change that needs
// one (the entry before its request, the answer's row); the calls below say which are not
// flushed for themselves. Every change of either runs as one job on the cache's own thread, in
// the order the calls were made.
// A value that no longer decrypts (another key, damage) is deleted where it is read, so an
// unreadable cache behaves like an empty one.
class VaultCacheService
{
public:
    explicit VaultCacheService(DbCryptoService &crypto);
    ~VaultCacheService();
    VaultCacheService(const VaultCacheService &) = delete;
    VaultCacheService &operator=(const VaultCacheService &) = delete;

    static QString databasePath();
    static QString outboxPath();
    // Where earlier versions moved a damaged database aside; wiped wherever it is found.
    static QString damagedCopyPath();
    // Overwrites and removes such a copy (it holds a cached vault) with its companion files.
    static QCoro::Task<void> wipeDamagedCopy();

    // Whose rows the calls below read and write: an opaque tag of the signed-in account and its
    // server, and the sign-in. Every call names the account of the request that makes it, and
    // the store takes it only while that account is the one set here: a call of another, or of
    // an account whose sign-in ended, fails with kSessionEndedCode and reads and writes nothing,
    // checked when its job runs. Rows of another owner are neither read, counted nor sent, so
    // one account's queued writes and cached vault never reach another. Rows from before owners
    // were recorded go to the first owner set; so do the rows filed under `formerOwners`, tags
    // the same account had before, whose queued and refused changes would otherwise never be
    // seen or sent.
    // The owner holds for every call made after this one at once; the store is opened and the
    // rows change hands in a job of the cache's thread, ahead of those calls' jobs. A store that
    // cannot be opened fails the task; so does, with kSessionEndedCode, an owner whose sign-in
    // endOwner ended: a request of it that starts late never takes the store back.
    QCoro::Task<void> setOwner(CacheOwner owner, QStringList formerOwners = {});
    // The account set last, whether or not its sign-in has ended.
    CacheOwner owner() const;
    // True while `owner` is the account whose calls the store takes.
    bool holds(const CacheOwner &owner) const;
    // Ends the signed-in account's use of the store, at sign-out and before its tokens go: its
    // calls made from now on, and those asked for earlier whose jobs have not run yet, are
    // refused; the job running now ends before this does. Nothing of the store is removed: the
    // account's queued changes wait for its next sign-in.
    QCoro::Task<void> endOwner();

    // The store of rows, shaped so that any vault could stand behind it: rows by kind and id,
    // written, edited and removed one by one, and a whole answer merged in.

    // Counts the changes made on this device; a sync takes it when its request goes out.
    quint64 changeMark() const { return m_changes.load(); }
    // Lays a pending record of the outbox over the item it changes (over an empty object for an
    // item not stored), as the item is shown until the change is delivered.
    using LayOver = std::function<QJsonObject(const QJsonObject &item, const QJsonObject &record)>;
    struct Merged
    {
        QList<StoredRow> kept;    // rows whose stored value stands instead of the answer's
        QList<StoredRow> removed; // rows of the answer removed on this device since the request
    };
    // Merges a sync's answer into the rows in one transaction. Rows changed on this device after
    // `requestMark`, and items with a change in the outbox, keep their value (the outbox's record
    // laid over them); so do removals since. Rows the answer no longer lists go. Other owners'
    // rows go: the cache holds one vault.
    QCoro::Task<Merged> mergeAnswer(CacheOwner owner, CachedAnswerRows answer, quint64 requestMark,
                                    LayOver layOver = {});
    // The same in two jobs of the cache's thread, queued one right behind the other: `compared`
    // reads what the answer shows otherwise than the store, before anything is written, and ends
    // long before `written` has written the rows. The answer can be shown meanwhile, as long as
    // nothing of it is taken in before `written` has completed, whose failure fails the merge.
    struct MergeRun
    {
        QCoro::Task<Merged> compared;
        QCoro::Task<void> written;
    };
    MergeRun startMerge(CacheOwner owner, CachedAnswerRows answer, quint64 requestMark, LayOver layOver = {});
    // Stores a whole answer's JSON text as rows, in place of what was stored.
    QCoro::Task<void> saveRawSync(CacheOwner owner, QString json);
    // The stored answer as one JSON text, with the outbox's pending records laid over their
    // items. A cache of the form before rows is converted on its first read.
    QCoro::Task<std::optional<QString>> loadRawSync(CacheOwner owner, LayOver layOver = {});
    // The same answer as its rows (`rest` and one row per object, in the text's order), for a
    // reader that takes them one by one: a big vault's text is never put together.
    QCoro::Task<std::optional<CachedAnswerRows>> loadRows(CacheOwner owner, LayOver layOver = {});
    QCoro::Task<std::optional<QByteArray>> readRow(CacheOwner owner, StoredRowKind kind, QString id);
    // Reads the row (none when absent or unreadable) and stores what `edit` gives, in one job;
    // none leaves the row as it was. The id stays the one given.
    using RowEdit = std::function<std::optional<QJsonObject>(const std::optional<QJsonObject> &)>;
    QCoro::Task<void> editRow(CacheOwner owner, StoredRowKind kind, QString id, RowEdit edit);
    // The same over every row of a kind, in one transaction.
    QCoro::Task<void> editRows(CacheOwner owner, StoredRowKind kind, RowEdit edit);
    QCoro::Task<void> removeRows(CacheOwner owner, StoredRowKind kind, QStringList ids);
    // A delivered change: the item's row takes the server's answer through `edit` (stored under
    // the id the answer gives; the row under `id` goes when that differs) and the outbox row
    // goes, in one transaction over both files; the outbox row only while it still holds `seq`,
    // else its newer change stays, unsent. True when it went. One flush, the row's: the entry's
    // removal reaches the disk after it, and a power cut that takes the removal leaves the entry
    // marked sent, which the next sync settles against the row the answer wrote.
    // What a delivered entry's answer tells the updates of its item queued behind it, written in
    // the transaction that takes the entry out, so that a run ending right after leaves them
    // right for the next: the revision the answer gave, named in each one not sent yet, or,
    // where the answer gave none, the items whose next update asks the server for it (an update
    // made later may name a revision from before: the mark stays until an update goes on the
    // revision the server gave).
    struct LaterUpdates
    {
        std::function<QByteArray(const QByteArray &record)> naming; // none: they stay as they are
        QStringList revisionUnknown;
    };
    QCoro::Task<bool> settleQueuedWrite(CacheOwner owner, qint64 outboxId, quint64 seq, StoredRowKind kind, QString id,
                                        RowEdit edit, LaterUpdates later = {});
    // The revision date the server gave a change of this device delivered since the last sync.
    std::optional<QString> deliveredRevision(const QString &id) const;

    // Puts the item's pending change in the outbox: in place of its latest entry when that is of
    // the same kind and not sent yet, in the same statement, else behind it (a refused change
    // waiting for the user stays beside them). A create's first record, kept as sent, stays with
    // the row through later edits. Only the kinds kept for later ("update", "delete", "create")
    // count as pending and are told when lost; the others wait only while their request is out.
    QCoro::Task<void> enqueueWrite(CacheOwner owner, QString cipherId, QJsonObject payload);
    // The record's JSON text, kept as given.
    QCoro::Task<void> enqueueWrite(CacheOwner owner, QString cipherId, QByteArray payloadJson);
    // The same under another action than "update"; `sentJson`, when given, is the record as it
    // went out with no answer back.
    QCoro::Task<void> enqueueWrite(CacheOwner owner, QString cipherId, QByteArray payloadJson, QString action,
                                   QByteArray sentJson = {});
    // The same, giving the entry's sequence number, for a change about to be delivered: the
    // entry is not flushed for itself but with its marking as sent, before its request goes, or
    // by flushOutbox, which a delivery that keeps the change for later calls before it says so.
    // A power cut before either takes the entry, of which nobody was told yet.
    QCoro::Task<quint64> queueChange(CacheOwner owner, QString cipherId, QByteArray payloadJson,
                                     QString action = QStringLiteral("update"), QByteArray sentJson = {});
    // Flushes the entries queueChange left unflushed; nothing to wait for when there are none.
    QCoro::Task<void> flushOutbox();
    // Records that the row's change is going out now as `sentJson` (its record, perhaps naming a
    // newer revision, which the row keeps): should its answer be lost, the next sync settles it by
    // comparing instead of sending it again. False, and nothing marked, when the row no longer
    // holds `seq`. Flushed, with every entry queued before: on disk before the request goes.
    // `revisionLearned`: the record names the revision the server has just given, and the item's
    // mark of an unknown revision goes with the marking.
    QCoro::Task<bool> markQueuedWriteSent(CacheOwner owner, qint64 id, quint64 seq, QByteArray sentJson,
                                          bool revisionLearned = false);
    // What went out was answered without being carried out: nothing to compare at the next sync.
    // Not flushed: a power cut that takes it leaves the entry marked sent, which the next sync
    // settles by comparing.
    QCoro::Task<void> unmarkQueuedWriteSent(CacheOwner owner, qint64 id);
    // The row's change, not sent (again) yet, becomes `payloadJson` in its place in its item's
    // order: one the server showed not done, an update that is to name the revision a change
    // before it gave. False when the row no longer holds `seq`.
    QCoro::Task<bool> rewriteQueuedWrite(CacheOwner owner, qint64 id, quint64 seq, QByteArray payloadJson);
    // The row becomes a pending update of `cipherId` with `payloadJson`, sent or not (a create
    // found on the server under its id, with edits made after it).
    QCoro::Task<void> requeueWrite(CacheOwner owner, qint64 id, QString cipherId, QByteArray payloadJson);
    // Oldest first, in the order the rows were queued.
    QCoro::Task<QList<QueuedWrite>> loadWriteQueue(CacheOwner owner);
    QCoro::Task<void> removeQueuedWrite(CacheOwner owner, qint64 id);
    // The same while the row still holds `seq`; otherwise its newer change stays, unsent. True
    // when it went.
    QCoro::Task<bool> removeQueuedWrite(CacheOwner owner, qint64 id, quint64 seq);
    // The same for a delivered change, with what its answer tells the updates behind it.
    QCoro::Task<bool> removeQueuedWrite(CacheOwner owner, qint64 id, quint64 seq, LaterUpdates later);
    // The items' revision moved on without this device learning it: their next update asks the
    // server (QueuedWrite::revisionUnknown). Queued behind the calls made before it and ahead of
    // those after, unawaited and not flushed for itself: the next flush of the outbox takes it.
    void forgetRevision(CacheOwner owner, QStringList cipherIds);
    // Gives a queued row another action, e.g. one the server refused that is kept, and no longer
    // sent, until the user decides about it.
    QCoro::Task<void> setQueuedWriteAction(CacheOwner owner, qint64 id, QString action);
    // The same while the row still holds `seq`; otherwise its newer change stays, unsent.
    QCoro::Task<bool> setQueuedWriteAction(CacheOwner owner, qint64 id, quint64 seq, QString action);
    // The rows still to be sent or settled: "update", "delete" and "create".
    QCoro::Task<int> countPendingWrites(CacheOwner owner);
    // The items of the owner whose queued change was lost before it was delivered: the outbox
    // that held it was deleted or damaged, or its row could no longer be read. Each is told
    // once. Every queued change leaves a mark in the cache file naming the item and the outbox
    // file it went to; a mark whose outbox still exists and no longer holds the item is simply
    // that of a change delivered or dropped.
    QCoro::Task<QStringList> takeLostChanges(CacheOwner owner);
    // The codes of what the user is to hear of damage to the store (catalogue texts), such as
    // changes queued in a damaged file that could not be read; kept until taken, each told once.
    QCoro::Task<QStringList> takeNotices();

    // A database SQLite calls damaged fails every call that reaches the damage, in every run.
    // This wipes the cache file and starts a new one when the file itself is damaged; the outbox,
    // apart, is kept whole. Damage in the outbox is mended as it opens again, the cache file kept. Queued writes of a
    // file from before the outbox that were not moved into it yet are taken over as far as they
    // can be read. writesLost: such a queue could not be read to its end. storeWiped: the cache
    // file was damaged and made anew, empty, so that no offline copy of the vault is left until
    // the next sync with the server.
    struct Rebuild
    {
        int writesKept = 0;
        bool writesLost = false;
        bool storeWiped = false;
    };
    QCoro::Task<Rebuild> rebuildDamaged();

    // Closes the database for good, once the jobs already queued have ended, so that its files
    // can be erased: every later call fails with StateError "Vault cache closed" instead of
    // creating the file again.
    QCoro::Task<void> shutDown();

private:
    // On the cache's thread only, both: the files are opened there, never half-open for a reader.
    sqlite3 *db();
    sqlite3 *outbox();
    // The outbox, the cache file opened before it.
    sqlite3 *openedOutbox();
    // Carries what can be read of the damaged outbox into a new file in its place; opens that.
    sqlite3 *replaceDamagedOutbox(const QString &path);
    // Moves the queue kept in the cache file by versions before the outbox into it, once; with
    // `dropAfter` the file's queue then goes (a failure to read it fails the call), without it
    // what can be read is taken (a damaged file).
    Rebuild adoptLegacyQueue(sqlite3 *file, bool dropAfter);
    void checkpointLater();
    // Within the transaction that takes the delivered entry `id` out (its number was `seq`), in
    // the outbox of `schema` ("" or "queued."): the updates of its item not sent yet name the
    // revision its answer gave, or the items its answer gave none for ask the server for it.
    static void carryToLaterUpdates(sqlite3 *db, const char *schema, const SecureBytes &key, const QString &owner,
                                    qint64 id, quint64 seq, const LaterUpdates &later);
    QCoro::Task<quint64> queueEntry(CacheOwner owner, QString cipherId, QByteArray payloadJson, QString action,
                                    QByteArray sentJson, bool flushed);
    // On the cache's thread: the item's change now waits in the current outbox.
    void markUnsent(const QString &owner, const QString &cipherId);
    static void createOrUpgrade(sqlite3 *db);
    static void createRowTables(sqlite3 *db);
    void readChangeCount(sqlite3 *db);
    // The change count as the file stores it: this run's counts follow every earlier run's.
    quint64 storedChange(quint64 change) const { return m_changeBase + change; }
    quint64 nextChange();
    // On the cache's thread: a merge's two steps, the first reading, the second writing. Nothing
    // may change the store between them.
    struct MergePlan;
    Merged compareRows(const SecureBytes &key, const QString &owner, const CachedAnswerRows &answer,
                       quint64 requestMark, const LayOver &layOver, MergePlan &plan);
    void writeMergedRows(const SecureBytes &key, const QString &owner, const CachedAnswerRows &answer,
                         const MergePlan &plan);
    Merged mergeRows(const SecureBytes &key, const QString &owner, const CachedAnswerRows &answer, quint64 requestMark,
                     const LayOver &layOver);
    QCoro::Task<void> checkpointAfter(QCoro::Task<void> writing);
    std::optional<QByteArray> convertLegacyAnswer(const SecureBytes &key, const QString &owner);
    std::optional<CachedAnswerRows> storedAnswer(const SecureBytes &key, const QString &owner, const LayOver &layOver);
    // The outbox's pending records of the owner, by item id.
    QHash<QString, QJsonObject> pendingRecords(const SecureBytes &key, const QString &owner);
    void noteDelivered(const StoredRow &row);
    // On the cache's thread, first in every job of an account: fails with kSessionEndedCode
    // unless `owner` is the account the store takes now.
    void admit(const CacheOwner &owner) const;

    DbCryptoService &m_crypto;
    // Set on the calling thread, read by the jobs when they run.
    mutable std::mutex m_ownerLock;
    CacheOwner m_owner;
    bool m_ownerEnded = false;
    // Every sign-in ended in this run: none takes the store again (one per sign-out, a few).
    QList<CacheOwner> m_endedOwners;
    sqlite3 *m_db = nullptr;
    sqlite3 *m_outboxDb = nullptr;
    // Made with the outbox file, and gone with it: what a mark of a queued change names.
    QString m_outboxToken;
    // The last sequence number given to an entry; on the cache's thread only.
    quint64 m_outboxSeq = 0;
    // Entries queued by queueChange are committed and not flushed yet; on the cache's thread only.
    bool m_outboxUnflushed = false;
    std::mutex m_outboxOpening;
    std::atomic<bool> m_shutDown{false};
    // This run's changes, counted on the calling thread from zero, before the file is open.
    std::atomic<quint64> m_changes{0};
    // The highest change count the file held when it was opened; on the cache's thread only.
    quint64 m_changeBase = 0;
    // Rows removed on this device in this run, with the change count of their removal, and the
    // revisions of changes delivered since the last sync.
    mutable std::mutex m_notesLock;
    QHash<std::pair<int, QString>, quint64> m_removals;
    QHash<QString, QString> m_deliveredRevisions;
    // The one writer: the cache's jobs run one after the other on a thread of their own, in the
    // order they were asked for, so no change is based on a state read before another was written.
    DedicatedThreadWorkerRunner m_workers;
    // Moves a merge's log into the file once the jobs that follow a sync have run; on the thread
    // that made the store, gone before the jobs' thread.
    std::unique_ptr<QTimer> m_checkpointTimer;
};

inline const Provider<VaultCacheService> vaultCacheServiceProvider{
    [](Ref &ref) { return std::make_shared<VaultCacheService>(ref.read(dbCryptoServiceProvider)); }};
