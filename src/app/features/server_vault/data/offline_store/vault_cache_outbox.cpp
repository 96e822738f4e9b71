// The outbox: the changes not yet delivered to the server, in the order they were made, in a
// database of their own whose every change is on disk before it is reported or sent.

#include "features/server_vault/data/offline_store/vault_cache_service.h"

#include "core/coded_failures.h"
#include "core/core_logging.h"
#include "features/server_vault/data/offline_store/outbox_repair.h"
#include "core/storage/sqlite_statement.h"
#include "features/server_vault/data/offline_store/vault_cache_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

bool isRefusal(const QString &action)
{
    return action.startsWith(QLatin1String("refused:"));
}

// An item may hold several entries, one after the other by their sequence number: a change of
// another kind than the one waiting (a move to the trash after an edit) queues behind it instead
// of taking its place. A refused change waits beside them for the user's decision.
constexpr const char *kOutboxColumns =
    "(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL, cipher_id TEXT NOT NULL, "
    "refused INTEGER NOT NULL DEFAULT 0, action TEXT NOT NULL, payload_json TEXT NOT NULL, sent_json TEXT, "
    "created_at TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0)";

// Gives the file's token, made with it.
QString createOutbox(sqlite3 *db)
{
    sqliteExec(db, "BEGIN IMMEDIATE", kCacheStorageFailure);
    try {
        CacheStatement version(db, "PRAGMA user_version");
        if ((version.step() ? version.integer(0) : 0) == 0) {
            const QByteArray create = QByteArray("CREATE TABLE outbox ") + kOutboxColumns;
            sqliteExec(db, create.constData(), kCacheStorageFailure);
            sqliteExec(db, "PRAGMA user_version = 1", kCacheStorageFailure);
        }
        sqliteExec(db, "CREATE TABLE IF NOT EXISTS outbox_file (token TEXT NOT NULL)", kCacheStorageFailure);
        // What the user is still to be told of the store's damage: kept here, where a rebuild of
        // the cache file cannot take it, until a sync that can show it has ended.
        sqliteExec(db, "CREATE TABLE IF NOT EXISTS outbox_notices (code TEXT PRIMARY KEY)", kCacheStorageFailure);
        QString token;
        {
            CacheStatement select(db, "SELECT token FROM outbox_file");
            if (select.step())
                token = select.text(0);
        }
        if (token.isEmpty()) {
            token = QUuid::createUuid().toString(QUuid::WithoutBraces);
            CacheStatement insert(db, "INSERT INTO outbox_file (token) VALUES (?1)");
            insert.bind(1, token).run();
        }
        sqliteExec(db, "COMMIT", kCacheStorageFailure);
        return token;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Every write of an entry gives it the next sequence number, so that a delivery can tell the
// entry it read from one written over it since, and one item's entries go out in the order
// they were made. Outboxes made before the number have it added, all at zero.
void addSequenceColumn(sqlite3 *db)
{
    CacheStatement columns(db, "SELECT 1 FROM pragma_table_info('outbox') WHERE name = 'seq'");
    if (!columns.step())
        sqliteExec(db, "ALTER TABLE outbox ADD COLUMN seq INTEGER NOT NULL DEFAULT 0", kCacheStorageFailure);
}

quint64 highestSequence(sqlite3 *db)
{
    CacheStatement highest(db, "SELECT COALESCE(MAX(seq), 0) FROM outbox");
    return highest.step() ? quint64(highest.integer(0)) : 0;
}

// Outboxes made when an item held one entry at most kept that rule in a uniqueness constraint,
// which SQLite cannot drop: their entries move to a table of the present form, in one
// transaction, ids and numbers kept.
void allowSeveralEntriesPerItem(sqlite3 *db)
{
    {
        CacheStatement unique(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = 'outbox' "
                                  "AND name LIKE 'sqlite_autoindex_outbox%'");
        if (!unique.step())
            return;
    }
    sqliteExec(db, "BEGIN IMMEDIATE", kCacheStorageFailure);
    try {
        const QByteArray create = QByteArray("CREATE TABLE outbox_entries ") + kOutboxColumns;
        sqliteExec(db, create.constData(), kCacheStorageFailure);
        sqliteExec(db,
                   "INSERT INTO outbox_entries (id, owner, cipher_id, refused, action, payload_json, sent_json, "
                   "created_at, seq) SELECT id, owner, cipher_id, refused, action, payload_json, sent_json, "
                   "created_at, seq FROM outbox",
                   kCacheStorageFailure);
        sqliteExec(db, "DROP TABLE outbox", kCacheStorageFailure);
        sqliteExec(db, "ALTER TABLE outbox_entries RENAME TO outbox", kCacheStorageFailure);
        sqliteExec(db, "COMMIT", kCacheStorageFailure);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Opens the outbox for the changes to come and gives its token.
QString setUpOutbox(sqlite3 *handle)
{
    // Write-ahead logging with every commit flushed unless it says otherwise: one wait for the
    // disk per commit, where a rollback journal costs three and the journal's file made and
    // removed around each.
    sqliteExec(handle, "PRAGMA journal_mode = WAL", kCacheStorageFailure);
    sqliteExec(handle, "PRAGMA synchronous = FULL", kCacheStorageFailure);
    QString token = createOutbox(handle);
    addSequenceColumn(handle);
    allowSeveralEntriesPerItem(handle);
    sqliteExec(handle, "CREATE INDEX IF NOT EXISTS outbox_entries_of_item ON outbox (owner, cipher_id, seq)",
               kCacheStorageFailure);
    // Items whose revision moved on without this device learning it: their next update asks the
    // server first. Kept beside the entries, as an update made after the change that moved it may
    // be queued in a later run. Outboxes made before it simply have none yet.
    sqliteExec(handle,
               "CREATE TABLE IF NOT EXISTS outbox_unknown_revisions (owner TEXT NOT NULL, cipher_id TEXT NOT NULL, "
               "PRIMARY KEY (owner, cipher_id))",
               kCacheStorageFailure);
    return token;
}

// The item's latest entry not sent yet takes a newer change of the same kind in its place (an
// edit after an edit): one statement, so that no moment exists in which neither is stored. A
// change of another kind, or one made while the latest is out, queues behind it. A create's
// first record stays with its entry through later edits: no request of those edits could name
// the item before the create is settled. A refused change takes the place of the item's earlier
// refused one.
void upsertRow(sqlite3 *db, const QString &owner, const QString &cipherId, const QString &action,
               const QString &payloadBlob, const std::optional<QString> &sentBlob, const QString &createdAt,
               quint64 seq)
{
    const bool refused = isRefusal(action);
    std::optional<qint64> replaced;
    {
        CacheStatement latest(
            db, "SELECT id, action, sent_json IS NOT NULL FROM outbox "
                "WHERE owner = ?1 AND cipher_id = ?2 AND refused = ?3 ORDER BY seq DESC, id DESC LIMIT 1");
        latest.bind(1, owner).bind(2, cipherId).bind(3, qint64(refused ? 1 : 0));
        if (latest.step()) {
            const QString kind = latest.text(1);
            const bool create = kind == QLatin1String("create");
            const bool out = latest.integer(2) != 0;
            if (refused || (create && (action == QLatin1String("update") || action == kind))
                || (!out && kind == action))
                replaced = latest.integer(0);
        }
    }
    if (replaced) {
        CacheStatement update(db, "UPDATE outbox SET action = CASE WHEN action = 'create' THEN 'create' ELSE ?1 END, "
                                  "payload_json = ?2, sent_json = COALESCE(?3, sent_json), created_at = ?4, seq = ?5 "
                                  "WHERE id = ?6");
        update.bind(1, action)
            .bind(2, payloadBlob)
            .bind(3, sentBlob)
            .bind(4, createdAt)
            .bind(5, qint64(seq))
            .bind(6, *replaced)
            .run();
        return;
    }
    CacheStatement insert(db, "INSERT INTO outbox (owner, cipher_id, refused, action, payload_json, sent_json, "
                              "created_at, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    insert.bind(1, owner)
        .bind(2, cipherId)
        .bind(3, qint64(refused ? 1 : 0))
        .bind(4, action)
        .bind(5, payloadBlob)
        .bind(6, sentBlob)
        .bind(7, createdAt)
        .bind(8, qint64(seq))
        .run();
}

// A refused change takes the place of the item's earlier refused one, which then goes.
void dropOtherRefusals(sqlite3 *db, qint64 id)
{
    CacheStatement drop(db, "DELETE FROM outbox WHERE refused = 1 AND id <> ?1 AND (owner, cipher_id) = "
                            "(SELECT owner, cipher_id FROM outbox WHERE id = ?1)");
    drop.bind(1, id).run();
}

// Changes kept for later when the server cannot be reached, and told to the user should they be
// lost; the other kinds wait only while their request is out.
bool keptForLater(const QString &action)
{
    return action == QLatin1String("update") || action == QLatin1String("delete") || action == QLatin1String("create");
}

void markRevisionsUnknown(sqlite3 *db, const char *schema, const QString &owner, const QStringList &cipherIds)
{
    const QByteArray sql = QByteArray("INSERT OR IGNORE INTO ") + schema
                           + "outbox_unknown_revisions (owner, cipher_id) VALUES (?1, ?2)";
    for (const QString &cipherId : cipherIds) {
        CacheStatement mark(db, sql.constData());
        mark.bind(1, owner).bind(2, cipherId).run();
    }
}

void markRevisionKnown(sqlite3 *db, const char *schema, const QString &owner, const QString &cipherId)
{
    const QByteArray sql = QByteArray("DELETE FROM ") + schema
                           + "outbox_unknown_revisions WHERE owner = ?1 AND cipher_id = ?2";
    CacheStatement known(db, sql.constData());
    known.bind(1, owner).bind(2, cipherId).run();
}

} // namespace

void VaultCacheService::carryToLaterUpdates(sqlite3 *db, const char *schema, const SecureBytes &key,
                                            const QString &owner, qint64 id, quint64 seq, const LaterUpdates &later)
{
    markRevisionsUnknown(db, schema, owner, later.revisionUnknown);
    if (!later.naming)
        return;
    QString cipherId;
    {
        // Read before its removal, or after, when it was written over and stays.
        const QByteArray sql = QByteArray("SELECT cipher_id FROM ") + schema + "outbox WHERE id = ?1";
        CacheStatement entry(db, sql.constData());
        if (entry.bind(1, id).step())
            cipherId = entry.text(0);
    }
    if (cipherId.isEmpty())
        return;
    QList<std::pair<qint64, QString>> updates;
    {
        const QByteArray sql = QByteArray("SELECT id, payload_json FROM ") + schema
                               + "outbox WHERE owner = ?1 AND cipher_id = ?2 AND seq > ?3 AND refused = 0 "
                                 "AND action = 'update' AND sent_json IS NULL";
        CacheStatement select(db, sql.constData());
        select.bind(1, owner).bind(2, cipherId).bind(3, qint64(seq));
        while (select.step())
            updates.append({select.integer(0), select.text(1)});
    }
    const QByteArray sql = QByteArray("UPDATE ") + schema + "outbox SET payload_json = ?1 WHERE id = ?2";
    for (const auto &[update, blob] : std::as_const(updates)) {
        const QByteArray record = later.naming(DbCryptoService::decryptWith(key, blob).toUtf8());
        CacheStatement rewrite(db, sql.constData());
        rewrite.bind(1, DbCryptoService::encryptWith(key, QString::fromUtf8(record))).bind(2, update).run();
    }
}

namespace {

} // namespace

QString VaultCacheService::outboxPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("vault_outbox.db"));
}

sqlite3 *VaultCacheService::outbox()
{
    if (m_shutDown)
        throw StateError(QStringLiteral("Vault cache closed"));
    const std::lock_guard lock(m_outboxOpening);
    if (m_outboxDb)
        return m_outboxDb;
    const QString path = outboxPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    wipeOutboxLeftovers(path);
    sqlite3 *handle = openCacheHandle(path);
    try {
        // Before anything is written into it: damage found only later would fail every change
        // and every sync from then on.
        checkOutboxFile(handle);
        m_outboxToken = setUpOutbox(handle);
    } catch (const CodedException &e) {
        sqlite3_close_v2(handle);
        if (e.code() != QLatin1String("storage_corrupt"))
            throw;
        qCWarning(lcVaultCache).noquote()
            << "outbox damaged, its readable changes carried into a new one:" << displayTextOf(e);
        handle = replaceDamagedOutbox(path);
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    try {
        m_outboxSeq = std::max(m_outboxSeq, highestSequence(handle));
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    m_outboxDb = handle;
    return m_outboxDb;
}

sqlite3 *VaultCacheService::replaceDamagedOutbox(const QString &path)
{
    QString token;
    const OutboxReplacement replacement = carryReadableEntries(
        path, [&token](sqlite3 *fresh) { token = setUpOutbox(fresh); });
    // The carried changes' marks name the new file before it takes the damaged one's place: the
    // marks still naming the damaged file are the changes it lost, told to the user. The cache
    // file may be opening on this thread right now, so a connection of its own does it.
    if (!replacement.carried.isEmpty()) {
        sqlite3 *cache = nullptr;
        try {
            cache = openCacheHandle(databasePath());
            for (const auto &[owner, cipherId] : replacement.carried) {
                CacheStatement mark(cache, "UPDATE unsent_marks SET outbox = ?3 WHERE owner = ?1 AND cipher_id = ?2");
                mark.bind(1, owner).bind(2, cipherId).bind(3, token).run();
            }
        } catch (const std::exception &e) {
            qCWarning(lcVaultCache).noquote() << "outbox: carried changes not marked:" << displayTextOf(e);
        }
        sqlite3_close_v2(cache);
    }
    putInPlace(replacement, path);
    sqlite3 *handle = openCacheHandle(path);
    try {
        m_outboxToken = setUpOutbox(handle);
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    return handle;
}

sqlite3 *VaultCacheService::openedOutbox()
{
    // Opening the cache takes over a queue an older version kept there.
    db();
    return outbox();
}

void VaultCacheService::markUnsent(const QString &owner, const QString &cipherId)
{
    // Open, and its token known.
    outbox();
    try {
        sqlite3 *handle = db();
        // Not flushed for itself: a mark a power cut takes only leaves the loss of an outbox,
        // should one come after it, untold; it goes to disk with the store's next flush.
        const UnflushedCommits unflushed(handle);
        CacheStatement mark(handle,
                            "INSERT OR REPLACE INTO unsent_marks (owner, cipher_id, outbox) VALUES (?1, ?2, ?3)");
        mark.bind(1, owner).bind(2, cipherId).bind(3, m_outboxToken).run();
    } catch (const std::exception &e) {
        // The change itself is safe in the outbox; only its loss would go untold.
        qCWarning(lcVaultCache).noquote() << "outbox: no mark for the change of" << cipherId << displayTextOf(e);
    }
}

QCoro::Task<QStringList> VaultCacheService::takeLostChanges(CacheOwner account)
{
    QCoro::Task<QStringList> taken = m_workers.run([this, account] {
        admit(account);
        const QString &owner = account.tag;
        sqlite3 *handle = db();
        sqlite3 *box = outbox();
        struct Mark
        {
            QString cipherId, outbox;
        };
        QList<Mark> marks;
        {
            CacheStatement select(handle, "SELECT cipher_id, outbox FROM unsent_marks WHERE owner = ?1");
            select.bind(1, owner);
            while (select.step())
                marks.append({select.text(0), select.text(1)});
        }
        QStringList lost;
        for (const Mark &mark : std::as_const(marks)) {
            CacheStatement held(box, "SELECT 1 FROM outbox WHERE owner = ?1 AND cipher_id = ?2");
            held.bind(1, owner).bind(2, mark.cipherId);
            if (held.step())
                continue;
            // In this outbox and gone from it: delivered or dropped. Gone with another outbox: lost.
            if (mark.outbox != m_outboxToken)
                lost.append(mark.cipherId);
            CacheStatement remove(handle, "DELETE FROM unsent_marks WHERE owner = ?1 AND cipher_id = ?2");
            remove.bind(1, owner).bind(2, mark.cipherId).run();
        }
        return lost;
    });
    co_return co_await taken;
}

QCoro::Task<QStringList> VaultCacheService::takeNotices()
{
    QCoro::Task<QStringList> taken = m_workers.run([this] {
        sqlite3 *box = openedOutbox();
        QStringList codes;
        {
            CacheStatement select(box, "SELECT code FROM outbox_notices ORDER BY code");
            while (select.step())
                codes.append(select.text(0));
        }
        sqliteExec(box, "DELETE FROM outbox_notices", kCacheStorageFailure);
        return codes;
    });
    co_return co_await taken;
}

VaultCacheService::Rebuild VaultCacheService::adoptLegacyQueue(sqlite3 *file, bool dropAfter)
{
    sqlite3 *box = outbox();
    // A damaged file whose queue was taken over before has nothing more to give.
    if (!dropAfter) {
        CacheStatement version(box, "PRAGMA user_version");
        if (version.step() && version.integer(0) >= 2)
            return {};
    }
    struct Row
    {
        QString cipherId, action, payloadBlob, createdAt, owner;
    };
    QList<Row> rows;
    bool complete = false;
    bool present = false;
    try {
        if (!file)
            throw DetailedException(kCacheStorageFailure, QStringLiteral("the file does not open"));
        CacheStatement table(file, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'write_queue'");
        present = table.step();
        if (present) {
            CacheStatement select(file, "SELECT cipher_id, action, payload_json, created_at, owner "
                                        "FROM write_queue ORDER BY id ASC");
            while (select.step())
                rows.append({select.text(0), select.text(1), select.text(2), select.text(3), select.text(4)});
        }
        complete = true;
    } catch (const std::exception &e) {
        if (dropAfter)
            throw;
        qCWarning(lcVaultCache).noquote()
            << "damaged sync cache: queue read up to row" << rows.size() << displayTextOf(e);
    }
    sqliteExec(box, "BEGIN IMMEDIATE", kCacheStorageFailure);
    try {
        for (const Row &row : std::as_const(rows))
            upsertRow(box, row.owner, row.cipherId, row.action, row.payloadBlob, std::nullopt, row.createdAt,
                      ++m_outboxSeq);
        if (!complete)
            sqliteExec(box, "INSERT OR IGNORE INTO outbox_notices (code) VALUES ('sync_cache_writes_lost')",
                       kCacheStorageFailure);
        sqliteExec(box, "PRAGMA user_version = 2", kCacheStorageFailure);
        sqliteExec(box, "COMMIT", kCacheStorageFailure);
    } catch (...) {
        sqlite3_exec(box, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Only once the outbox holds them: a crash in between takes them over again, to the same rows.
    if (present && dropAfter)
        sqliteExec(file, "DROP TABLE write_queue", kCacheStorageFailure);
    return {int(rows.size()), !complete};
}

QCoro::Task<void> VaultCacheService::enqueueWrite(CacheOwner owner, QString cipherId, QJsonObject payload)
{
    QCoro::Task<void> queued = enqueueWrite(owner, cipherId, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    co_await queued;
}

QCoro::Task<void> VaultCacheService::enqueueWrite(CacheOwner owner, QString cipherId, QByteArray payloadJson)
{
    QCoro::Task<void> queued = enqueueWrite(owner, cipherId, payloadJson, QStringLiteral("update"));
    co_await queued;
}

QCoro::Task<void> VaultCacheService::enqueueWrite(CacheOwner owner, QString cipherId, QByteArray payloadJson,
                                                  QString action, QByteArray sentJson)
{
    QCoro::Task<quint64> queued = queueEntry(std::move(owner), std::move(cipherId), std::move(payloadJson),
                                             std::move(action), std::move(sentJson), true);
    co_await queued;
}

QCoro::Task<quint64> VaultCacheService::queueChange(CacheOwner owner, QString cipherId, QByteArray payloadJson,
                                                    QString action, QByteArray sentJson)
{
    QCoro::Task<quint64> queued = queueEntry(std::move(owner), std::move(cipherId), std::move(payloadJson),
                                             std::move(action), std::move(sentJson), false);
    co_return co_await queued;
}

QCoro::Task<quint64> VaultCacheService::queueEntry(CacheOwner account, QString cipherId, QByteArray payloadJson,
                                                   QString action, QByteArray sentJson, bool flushed)
{
    QCoro::Task<quint64> queued = m_workers.run(
        [this, key = m_crypto.keyCopy(), cipherId, payloadJson, action, sentJson, account, flushed] {
            // Never into another account's outbox, where its next sync would send it.
            admit(account);
            const QString &owner = account.tag;
            // A closed cache says so before the key is asked for: after a wipe there is none.
            sqlite3 *outbox = openedOutbox();
            const QString blob = DbCryptoService::encryptWith(key, QString::fromUtf8(payloadJson));
            const std::optional<QString> sent = sentJson.isEmpty() ? std::nullopt
                                                                   : std::optional(DbCryptoService::encryptWith(
                                                                       key, QString::fromUtf8(sentJson)));
            const quint64 seq = ++m_outboxSeq;
            {
                std::optional<UnflushedCommits> unflushed;
                if (!flushed)
                    unflushed.emplace(outbox);
                upsertRow(outbox, owner, cipherId, action, blob, sent, cacheLocalNow(), seq);
                m_outboxUnflushed = m_outboxUnflushed || !flushed;
            }
            // After the outbox's commit: a mark never names a change the outbox did not take.
            if (keptForLater(action))
                markUnsent(owner, cipherId);
            return seq;
        });
    co_return co_await queued;
}

QCoro::Task<void> VaultCacheService::flushOutbox()
{
    QCoro::Task<void> flushing = m_workers.run([this] {
        // A file closed since was flushed as it closed.
        if (m_outboxUnflushed && m_outboxDb)
            flushLog(m_outboxDb);
        m_outboxUnflushed = false;
    });
    co_await flushing;
}

QCoro::Task<bool> VaultCacheService::markQueuedWriteSent(CacheOwner owner, qint64 id, quint64 seq, QByteArray sentJson,
                                                         bool revisionLearned)
{
    QCoro::Task<bool> marked = m_workers.run(
        [this, key = m_crypto.keyCopy(), owner, id, seq, sentJson, revisionLearned] {
            admit(owner);
            sqlite3 *handle = openedOutbox();
            // What goes out is what waits: a revision named anew stays with the change if it comes back.
            const QString blob = DbCryptoService::encryptWith(key, QString::fromUtf8(sentJson));
            sqliteExec(handle, "BEGIN IMMEDIATE", kCacheStorageFailure);
            try {
                CacheStatement mark(handle,
                                    "UPDATE outbox SET sent_json = ?1, payload_json = ?1 WHERE id = ?2 AND seq = ?3");
                mark.bind(1, blob).bind(2, id).bind(3, qint64(seq)).run();
                if (sqlite3_changes(handle) == 0) {
                    sqliteExec(handle, "ROLLBACK", kCacheStorageFailure);
                    return false;
                }
                if (revisionLearned) {
                    CacheStatement entry(handle, "SELECT cipher_id FROM outbox WHERE id = ?1");
                    if (entry.bind(1, id).step())
                        markRevisionKnown(handle, "", owner.tag, entry.text(0));
                }
                sqliteExec(handle, "COMMIT", kCacheStorageFailure);
            } catch (...) {
                sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            // Its commit flushed the log, with the entries queued unflushed before it.
            m_outboxUnflushed = false;
            return true;
        });
    co_return co_await marked;
}

QCoro::Task<void> VaultCacheService::unmarkQueuedWriteSent(CacheOwner owner, qint64 id)
{
    QCoro::Task<void> unmarked = m_workers.run([this, owner, id] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        // Should a power cut take it, the entry stays marked sent, which the next sync settles.
        const UnflushedCommits unflushed(handle);
        CacheStatement unmark(handle, "UPDATE outbox SET sent_json = NULL WHERE id = ?1");
        unmark.bind(1, id).run();
    });
    co_await unmarked;
}

QCoro::Task<bool> VaultCacheService::rewriteQueuedWrite(CacheOwner owner, qint64 id, quint64 seq,
                                                        QByteArray payloadJson)
{
    QCoro::Task<bool> changed = m_workers.run([this, key = m_crypto.keyCopy(), owner, id, seq, payloadJson] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        CacheStatement change(handle,
                              "UPDATE outbox SET payload_json = ?1, sent_json = NULL WHERE id = ?2 AND seq = ?3");
        change.bind(1, DbCryptoService::encryptWith(key, QString::fromUtf8(payloadJson)))
            .bind(2, id)
            .bind(3, qint64(seq))
            .run();
        return sqlite3_changes(handle) > 0;
    });
    co_return co_await changed;
}

QCoro::Task<void> VaultCacheService::requeueWrite(CacheOwner account, qint64 id, QString cipherId,
                                                  QByteArray payloadJson)
{
    QCoro::Task<void> changed = m_workers.run([this, key = m_crypto.keyCopy(), account, id, cipherId, payloadJson] {
        admit(account);
        const QString &owner = account.tag;
        CacheStatement change(openedOutbox(), "UPDATE OR REPLACE outbox SET cipher_id = ?1, action = 'update', "
                                              "payload_json = ?2, sent_json = NULL, refused = 0 WHERE id = ?3");
        change.bind(1, cipherId)
            .bind(2, DbCryptoService::encryptWith(key, QString::fromUtf8(payloadJson)))
            .bind(3, id)
            .run();
        markUnsent(owner, cipherId);
    });
    co_await changed;
}

QCoro::Task<QList<QueuedWrite>> VaultCacheService::loadWriteQueue(CacheOwner account)
{
    QCoro::Task<QList<QueuedWrite>> loaded = m_workers.run([this, key = m_crypto.keyCopy(), account] {
        admit(account);
        const QString &owner = account.tag;
        sqlite3 *handle = openedOutbox();
        QList<QueuedWrite> result;
        QList<std::pair<qint64, QString>> unreadable;
        // Creation order: the id grows with every new row, while local clock text can go backwards.
        CacheStatement select(handle, "SELECT id, cipher_id, action, payload_json, sent_json, seq, "
                                      "EXISTS (SELECT 1 FROM outbox_unknown_revisions AS unknown "
                                      "WHERE unknown.owner = outbox.owner AND unknown.cipher_id = outbox.cipher_id) "
                                      "FROM outbox WHERE owner = ?1 ORDER BY id ASC");
        select.bind(1, owner);
        while (select.step()) {
            QueuedWrite write{select.integer(0),          select.text(1),        select.text(2), {}, {}, {},
                              quint64(select.integer(5)), select.integer(6) != 0};
            try {
                write.payloadJson = DbCryptoService::decryptWith(key, select.text(3)).toUtf8();
                const QJsonDocument doc = QJsonDocument::fromJson(write.payloadJson);
                if (!doc.isObject() || write.cipherId.isEmpty() || write.action.isEmpty())
                    throw DetailedException(kCacheStorageFailure, QStringLiteral("queued record is not a JSON object"));
                write.payload = doc.object();
                if (!select.isNull(4))
                    write.sentJson = DbCryptoService::decryptWith(key, select.text(4)).toUtf8();
            } catch (const std::exception &e) {
                qCWarning(lcVaultCache).noquote()
                    << "outbox: the change of" << write.cipherId << "cannot be read:" << displayTextOf(e);
                unreadable.append({write.id, write.cipherId});
                continue;
            }
            result.append(write);
        }
        for (const auto &[id, cipherId] : std::as_const(unreadable)) {
            // Its mark then names another outbox: the change is told as lost.
            try {
                CacheStatement lose(db(), "UPDATE unsent_marks SET outbox = '' WHERE owner = ?1 AND cipher_id = ?2");
                lose.bind(1, owner).bind(2, cipherId).run();
            } catch (const std::exception &e) {
                qCWarning(lcVaultCache).noquote()
                    << "outbox: the loss of" << cipherId << "goes untold:" << displayTextOf(e);
            }
            CacheStatement remove(handle, "DELETE FROM outbox WHERE id = ?1");
            remove.bind(1, id).run();
        }
        return result;
    });
    co_return co_await loaded;
}

QCoro::Task<void> VaultCacheService::removeQueuedWrite(CacheOwner owner, qint64 id)
{
    QCoro::Task<void> removed = m_workers.run([this, owner, id] {
        admit(owner);
        CacheStatement remove(openedOutbox(), "DELETE FROM outbox WHERE id = ?1");
        remove.bind(1, id).run();
    });
    co_await removed;
}

QCoro::Task<bool> VaultCacheService::removeQueuedWrite(CacheOwner owner, qint64 id, quint64 seq)
{
    QCoro::Task<bool> removed = m_workers.run([this, owner, id, seq] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        CacheStatement remove(handle, "DELETE FROM outbox WHERE id = ?1 AND seq = ?2");
        remove.bind(1, id).bind(2, qint64(seq)).run();
        if (sqlite3_changes(handle) > 0)
            return true;
        // Written over since it was read: the newer change waits, and none of it went out yet.
        CacheStatement unmark(handle, "UPDATE outbox SET sent_json = NULL WHERE id = ?1");
        unmark.bind(1, id).run();
        return false;
    });
    co_return co_await removed;
}

QCoro::Task<bool> VaultCacheService::removeQueuedWrite(CacheOwner owner, qint64 id, quint64 seq, LaterUpdates later)
{
    QCoro::Task<bool> removed = m_workers.run([this, key = m_crypto.keyCopy(), owner, id, seq, later] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        sqliteExec(handle, "BEGIN IMMEDIATE", kCacheStorageFailure);
        try {
            carryToLaterUpdates(handle, "", key, owner.tag, id, seq, later);
            CacheStatement remove(handle, "DELETE FROM outbox WHERE id = ?1 AND seq = ?2");
            remove.bind(1, id).bind(2, qint64(seq)).run();
            const bool gone = sqlite3_changes(handle) > 0;
            if (!gone) {
                CacheStatement unmark(handle, "UPDATE outbox SET sent_json = NULL WHERE id = ?1");
                unmark.bind(1, id).run();
            }
            sqliteExec(handle, "COMMIT", kCacheStorageFailure);
            return gone;
        } catch (...) {
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
    co_return co_await removed;
}

void VaultCacheService::forgetRevision(CacheOwner owner, QStringList cipherIds)
{
    m_workers.runDetached([this, owner, cipherIds] {
        try {
            admit(owner);
            sqlite3 *handle = openedOutbox();
            const UnflushedCommits unflushed(handle);
            markRevisionsUnknown(handle, "", owner.tag, cipherIds);
            m_outboxUnflushed = true;
        } catch (const std::exception &e) {
            // Signed out meanwhile, or the store closed: nothing of that account goes out any more.
            qCWarning(lcVaultCache).noquote() << "outbox: an unknown revision not kept:" << displayTextOf(e);
        }
    });
}

QCoro::Task<bool> VaultCacheService::setQueuedWriteAction(CacheOwner owner, qint64 id, quint64 seq, QString action)
{
    QCoro::Task<bool> changed = m_workers.run([this, owner, id, seq, action] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        CacheStatement change(handle, "UPDATE outbox SET action = ?1, refused = ?2 WHERE id = ?3 AND seq = ?4");
        change.bind(1, action).bind(2, qint64(isRefusal(action) ? 1 : 0)).bind(3, id).bind(4, qint64(seq)).run();
        if (sqlite3_changes(handle) > 0) {
            if (isRefusal(action))
                dropOtherRefusals(handle, id);
            return true;
        }
        CacheStatement unmark(handle, "UPDATE outbox SET sent_json = NULL WHERE id = ?1");
        unmark.bind(1, id).run();
        return false;
    });
    co_return co_await changed;
}

QCoro::Task<void> VaultCacheService::setQueuedWriteAction(CacheOwner owner, qint64 id, QString action)
{
    QCoro::Task<void> changed = m_workers.run([this, owner, id, action] {
        admit(owner);
        sqlite3 *handle = openedOutbox();
        CacheStatement change(handle, "UPDATE outbox SET action = ?1, refused = ?2 WHERE id = ?3");
        change.bind(1, action).bind(2, qint64(isRefusal(action) ? 1 : 0)).bind(3, id).run();
        if (isRefusal(action))
            dropOtherRefusals(handle, id);
    });
    co_await changed;
}

QCoro::Task<int> VaultCacheService::countPendingWrites(CacheOwner owner)
{
    QCoro::Task<int> counted = m_workers.run([this, owner] {
        admit(owner);
        CacheStatement count(openedOutbox(), "SELECT COUNT(*) FROM outbox WHERE owner = ?1 "
                                             "AND action IN ('update', 'delete', 'create')");
        count.bind(1, owner.tag);
        return count.step() && !count.isNull(0) ? int(count.integer(0)) : 0;
    });
    co_return co_await counted;
}
