#pragma once

#include "core/storage/db_crypto_service.h"
#include "foundation/state/provider.h"
#include "foundation/worker/worker_runner.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

struct sqlite3;

// One decoded row of the offline write queue.
struct QueuedWrite
{
    qint64 id = 0;
    QString cipherId;
    QString action;         // "update" or "delete", or what setQueuedWriteAction gave it
    QJsonObject payload;    // the item record to send, values already cipher strings
    QByteArray payloadJson; // the same record as queued, keys in their order
};

// The server mode's local cache, "vault_cache.db" in the app-data directory: the last sync answer
// and the queue of item updates that could not reach the server, every value an encrypted blob.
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
    // Where a damaged database is moved aside (with its companion files), the last one only.
    static QString damagedCopyPath();

    // Whose rows every call below reads and writes: an opaque tag of the signed-in account and its
    // server. Rows of another owner are neither read, counted nor sent, so one account's queued
    // writes and cached vault never reach another. Rows from before owners were recorded go to
    // the first owner set.
    void setOwner(const QString &owner);
    // Gives the current owner the rows filed under `formerOwners`: tags the same account had
    // before, whose queued and refused changes would otherwise never be seen or sent.
    void adoptRowsOf(const QStringList &formerOwners);
    const QString &owner() const { return m_owner; }

    QCoro::Task<void> saveRawSync(QString json);
    // The same from the answer's UTF-8 bytes as received, in two steps, so that the encryption can
    // run while the answer is still being read: `sealRawSync` encrypts on a worker and stores
    // nothing; `saveSealedRawSync` stores its blob as the cached answer.
    QCoro::Task<QByteArray> sealRawSync(QByteArray json);
    QCoro::Task<void> saveSealedRawSync(QByteArray blob);
    QCoro::Task<std::optional<QString>> loadRawSync();
    // Read-modify-write of the stored answer; on any failure the stored answer is deleted rather
    // than left half-changed, and nothing is reported.
    QCoro::Task<void> updateRawSync(std::function<void(QJsonObject &)> mutator);

    QCoro::Task<void> enqueueWrite(QString cipherId, QJsonObject payload);
    // The record's JSON text, kept as given.
    QCoro::Task<void> enqueueWrite(QString cipherId, QByteArray payloadJson);
    // The same under another action than "update".
    QCoro::Task<void> enqueueWrite(QString cipherId, QByteArray payloadJson, QString action);
    // Oldest first, in the order the rows were queued.
    QCoro::Task<QList<QueuedWrite>> loadWriteQueue();
    QCoro::Task<void> removeQueuedWrite(qint64 id);
    // Gives a queued row another action, e.g. one the server refused that is kept, and no longer
    // sent, until the user decides about it.
    QCoro::Task<void> setQueuedWriteAction(qint64 id, QString action);
    // The rows still to be sent or settled: "update", "delete" and "create".
    QCoro::Task<int> countPendingWrites();

    // A database SQLite calls damaged fails every call that reaches the damage, in every run.
    // This moves it aside, starts a new one, and takes over the queued writes that can still be
    // read from the old file (as queued: their owners, their order). writesLost: the old queue
    // could not be read to its end, so writes reported saved may be gone.
    struct Rebuild
    {
        int writesKept = 0;
        bool writesLost = false;
    };
    QCoro::Task<Rebuild> rebuildDamaged();

    // Closes the database for good, once the jobs already queued have ended, so that its files
    // can be erased: every later call fails with StateError "Vault cache closed" instead of
    // creating the file again.
    QCoro::Task<void> shutDown();

private:
    sqlite3 *db();
    void clearSyncCache();
    void checkpointLater();
    // On the cache's thread: stores the blob as the cached answer and keeps its memory.
    void writeAnswer(QByteArray blob, const QString &owner);

    DbCryptoService &m_crypto;
    QString m_owner;
    sqlite3 *m_db = nullptr;
    // Writes the answer only; see db().
    sqlite3 *m_answerDb = nullptr;
    bool m_shutDown = false;
    // The last blob written, kept for the next one: megabytes of memory already touched, which
    // fresh memory is slow to be the first time. Used on the cache's thread only.
    QByteArray m_spareBlob;
    // The cache's jobs run one after the other on a thread of their own, which also keeps
    // reusing the same memory for the megabytes of every answer.
    DedicatedThreadWorkerRunner m_workers;
};

inline const Provider<VaultCacheService> vaultCacheServiceProvider{
    [](Ref &ref) { return std::make_shared<VaultCacheService>(ref.read(dbCryptoServiceProvider)); }};
