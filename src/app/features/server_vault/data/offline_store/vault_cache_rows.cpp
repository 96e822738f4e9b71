// The offline copy as rows: one encrypted row per item, folder and collection, with the server's
// revision, and the answer's other parts in one row per owner. A change writes its own row; a
// sync merges its answer into them. Every write is one job on the cache's thread.

#include "features/server_vault/data/offline_store/vault_cache_service.h"

#include "core/coded_failures.h"
#include "core/core_logging.h"
#include "core/storage/sqlite_statement.h"
#include "features/server_vault/data/offline_store/vault_cache_sql.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <sqlite3.h>

namespace {

struct RowKey
{
    int kind;
    QString id;
    bool operator==(const RowKey &) const = default;
};

size_t qHash(const RowKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.kind, key.id);
}

class Transaction
{
public:
    explicit Transaction(sqlite3 *db) : m_db(db) { sqliteExec(db, "BEGIN IMMEDIATE", kCacheStorageFailure); }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        sqliteExec(m_db, "COMMIT", kCacheStorageFailure);
        m_done = true;
    }

private:
    sqlite3 *m_db;
    bool m_done = false;
};

// The outbox's file attached to the item store's connection while this lives, so that one
// transaction changes both. Its commits there are not flushed: see settleQueuedWrite.
class AttachedOutbox
{
public:
    AttachedOutbox(sqlite3 *db, const QString &path) : m_db(db)
    {
        CacheStatement attach(db, "ATTACH DATABASE ?1 AS queued");
        attach.bind(1, path).run();
        try {
            sqliteExec(db, "PRAGMA queued.synchronous = NORMAL", kCacheStorageFailure);
        } catch (...) {
            detach();
            throw;
        }
    }
    ~AttachedOutbox() { detach(); }
    AttachedOutbox(const AttachedOutbox &) = delete;
    AttachedOutbox &operator=(const AttachedOutbox &) = delete;

private:
    void detach() { sqlite3_exec(m_db, "DETACH DATABASE queued", nullptr, nullptr, nullptr); }

    sqlite3 *m_db;
};

// The writes of rows, each statement prepared at its first use and run again for every row after:
// a sync writes a whole vault's rows, and preparing is most of a row's cost there.
class RowWrites
{
public:
    RowWrites(sqlite3 *db, QString owner) : m_db(db), m_owner(std::move(owner)) {}

    // `position`: the row's place in the answer; none for a change of this device, which keeps
    // the row's place, or puts a new row last. `sealed`: the row's sealed value, its text ASCII.
    void put(const StoredRow &row, quint64 changed, const QByteArray &sealed,
             std::optional<qint64> position = std::nullopt)
    {
        CacheStatement &insert = prepared(
            m_put, "INSERT INTO rows (owner, kind, id, revision, changed, blob, position) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, COALESCE(?7, (SELECT COALESCE(MAX(position), 0) + 1 "
                   "FROM rows WHERE owner = ?1 AND kind = ?2))) "
                   "ON CONFLICT (owner, kind, id) DO UPDATE SET revision = excluded.revision, "
                   "changed = excluded.changed, blob = excluded.blob, "
                   "position = COALESCE(?7, rows.position)");
        insert.bind(1, m_owner).bind(2, qint64(row.kind)).bind(3, row.id).bind(4, row.revision);
        insert.bind(5, qint64(changed)).bindUtf8(6, sealed);
        if (position)
            insert.bind(7, *position);
        else
            insert.bindNull(7);
        insert.run();
    }

    // Rows of an answer, each with its place, as `put` writes them with no change of this device:
    // many rows to a statement, where a statement per row cost the merge of a big vault more
    // than its rows' own writing.
    void putPlaced(const QList<std::pair<const StoredRow *, qint64>> &rows, const QList<QByteArray> &sealed)
    {
        qsizetype at = 0;
        for (; rows.size() - at >= kRowsPerStatement; at += kRowsPerStatement) {
            if (m_putMany)
                m_putMany->reset();
            else
                m_putMany.emplace(m_db, placedRowsSql().constData());
            CacheStatement &insert = *m_putMany;
            insert.bind(1, m_owner);
            for (int r = 0; r < kRowsPerStatement; ++r) {
                const auto &[row, position] = rows.at(at + r);
                const int first = 2 + 5 * r;
                insert.bind(first, qint64(row->kind)).bind(first + 1, row->id).bind(first + 2, row->revision);
                insert.bindUtf8(first + 3, sealed.at(at + r)).bind(first + 4, position);
            }
            insert.run();
        }
        for (; at < rows.size(); ++at)
            put(*rows.at(at).first, 0, sealed.at(at), rows.at(at).second);
    }

    void remove(int kind, const QString &id)
    {
        prepared(m_remove, "DELETE FROM rows WHERE owner = ?1 AND kind = ?2 AND id = ?3")
            .bind(1, m_owner)
            .bind(2, qint64(kind))
            .bind(3, id)
            .run();
    }

    bool exists(int kind, const QString &id)
    {
        CacheStatement &select = prepared(m_exists, "SELECT 1 FROM rows WHERE owner = ?1 AND kind = ?2 AND id = ?3");
        const bool found = select.bind(1, m_owner).bind(2, qint64(kind)).bind(3, id).step();
        // Not left in the middle of its rows: that would hold a read of the file open until the next row.
        select.reset();
        return found;
    }

    static constexpr int kRowsPerStatement = 64;

private:
    static QByteArray placedRowsSql()
    {
        QByteArray sql = "INSERT INTO rows (owner, kind, id, revision, changed, blob, position) VALUES ";
        for (int r = 0; r < kRowsPerStatement; ++r) {
            const int first = 2 + 5 * r;
            sql += (r ? ", (?1, ?" : "(?1, ?") + QByteArray::number(first) + ", ?" + QByteArray::number(first + 1)
                   + ", ?" + QByteArray::number(first + 2) + ", 0, ?" + QByteArray::number(first + 3) + ", ?"
                   + QByteArray::number(first + 4) + ")";
        }
        return sql
               + " ON CONFLICT (owner, kind, id) DO UPDATE SET revision = excluded.revision, "
                 "changed = excluded.changed, blob = excluded.blob, position = excluded.position";
    }

    // Ready for new values: left by its last run as it was, even by a failed one.
    CacheStatement &prepared(std::optional<CacheStatement> &statement, const char *sql)
    {
        if (statement)
            statement->reset();
        else
            statement.emplace(m_db, sql);
        return *statement;
    }

    sqlite3 *m_db;
    QString m_owner;
    std::optional<CacheStatement> m_put;
    std::optional<CacheStatement> m_putMany;
    std::optional<CacheStatement> m_remove;
    std::optional<CacheStatement> m_exists;
};

// The pages a merge of the answer changes again and again while it writes: those of the two
// indexes of the rows, which every row enters at the place of its key. The rows themselves are
// written once, in order, and leave the cache when it is full without harm.
qint64 pageCacheFor(const QString &owner, const CachedAnswerRows &answer)
{
    constexpr qint64 kPerEntryBesidesKeys = 64;
    constexpr qint64 kMost = 64 << 20;
    const qint64 indexBytes = answer.rows.size() * (owner.size() + kPerEntryBesidesKeys) * 2;
    // Index pages are about two thirds full where keys arrive in no order.
    return std::min(indexBytes * 3 / 2, kMost);
}

// A page cache of at least `bytes` while this lives. Where the cache is smaller than the pages
// a transaction keeps changing, SQLite writes them out to the log before the commit, one by one,
// and again at the commit: at a sync of a big vault that is a third of the merge's work.
class LargerPageCache
{
public:
    LargerPageCache(sqlite3 *db, qint64 bytes) : m_db(db)
    {
        CacheStatement size(db, "PRAGMA cache_size");
        m_kept = size.step() ? size.integer(0) : 0;
        // A size below zero is in KiB, above it in pages.
        CacheStatement page(db, "PRAGMA page_size");
        const qint64 keptKiB = m_kept < 0 ? -m_kept : m_kept * (page.step() ? page.integer(0) : 4096) / 1024;
        m_changed = bytes / 1024 > keptKiB;
        const qint64 wanted = -(bytes / 1024);
        if (m_changed)
            sqliteExec(db, QByteArray("PRAGMA cache_size = " + QByteArray::number(wanted)).constData(),
                       kCacheStorageFailure);
    }
    ~LargerPageCache()
    {
        // The pages beyond the usual size are freed with it.
        if (m_changed)
            sqlite3_exec(m_db, QByteArray("PRAGMA cache_size = " + QByteArray::number(m_kept)).constData(), nullptr,
                         nullptr, nullptr);
    }
    LargerPageCache(const LargerPageCache &) = delete;
    LargerPageCache &operator=(const LargerPageCache &) = delete;

private:
    sqlite3 *m_db;
    qint64 m_kept = 0;
    bool m_changed = false;
};

std::optional<QByteArray> readRowJson(sqlite3 *db, const SecureBytes &key, const QString &owner, int kind,
                                      const QString &id)
{
    CacheStatement select(db, "SELECT blob FROM rows WHERE owner = ?1 AND kind = ?2 AND id = ?3");
    select.bind(1, owner).bind(2, qint64(kind)).bind(3, id);
    if (!select.step())
        return std::nullopt;
    try {
        return DbCryptoService::decryptWith(key, select.text(0)).toUtf8();
    } catch (const std::exception &) {
        // Unreadable: as if absent, and replaced by the next write.
        return std::nullopt;
    }
}

void writeRest(sqlite3 *db, const SecureBytes &key, const QString &owner, const QByteArray &rest)
{
    CacheStatement insert(db, "INSERT OR REPLACE INTO answer_rest (owner, blob, synced_at) VALUES (?1, ?2, ?3)");
    insert.bind(1, owner)
        .bind(2, QString::fromLatin1(DbCryptoService::sealUtf8With(key, rest)))
        .bind(3, cacheLocalNow());
    insert.run();
}

} // namespace

void VaultCacheService::createRowTables(sqlite3 *db)
{
    sqliteExec(db,
               "CREATE TABLE IF NOT EXISTS rows (owner TEXT NOT NULL, kind INTEGER NOT NULL, id TEXT NOT NULL, "
               "revision TEXT NOT NULL, changed INTEGER NOT NULL, blob TEXT NOT NULL, position INTEGER NOT NULL, "
               "PRIMARY KEY (owner, kind, id))",
               kCacheStorageFailure);
    sqliteExec(db, "CREATE INDEX IF NOT EXISTS rows_in_order ON rows (owner, kind, position)", kCacheStorageFailure);
    sqliteExec(db,
               "CREATE TABLE IF NOT EXISTS answer_rest (owner TEXT PRIMARY KEY, blob TEXT NOT NULL, "
               "synced_at TEXT NOT NULL)",
               kCacheStorageFailure);
}

void VaultCacheService::readChangeCount(sqlite3 *db)
{
    CacheStatement select(db, "SELECT COALESCE(MAX(changed), 0) FROM rows");
    const quint64 stored = select.step() ? quint64(select.integer(0)) : 0;
    // Never back: a change of this run, and a sync's mark, must count above every earlier run's.
    m_changeBase = std::max(m_changeBase, stored);
}

QHash<QString, QJsonObject> VaultCacheService::pendingRecords(const SecureBytes &key, const QString &owner)
{
    QHash<QString, QJsonObject> records;
    CacheStatement select(outbox(), "SELECT cipher_id, payload_json FROM outbox WHERE owner = ?1 AND refused = 0 "
                                    "AND action IN ('update', 'create') ORDER BY id");
    select.bind(1, owner);
    while (select.step()) {
        try {
            const QJsonDocument doc = QJsonDocument::fromJson(
                DbCryptoService::decryptWith(key, select.text(1)).toUtf8());
            if (doc.isObject())
                records.insert(select.text(0), doc.object());
        } catch (const std::exception &) {
            // Read, reported and dropped by the queue's reader.
        }
    }
    return records;
}

void VaultCacheService::noteDelivered(const StoredRow &row)
{
    if (row.kind != StoredRowKind::Item || row.revision.isEmpty())
        return;
    const std::lock_guard lock(m_notesLock);
    m_deliveredRevisions.insert(row.id, row.revision);
}

std::optional<QString> VaultCacheService::deliveredRevision(const QString &id) const
{
    const std::lock_guard lock(m_notesLock);
    const auto it = m_deliveredRevisions.constFind(id);
    return it == m_deliveredRevisions.cend() ? std::nullopt : std::optional(*it);
}

quint64 VaultCacheService::nextChange()
{
    return ++m_changes;
}

// What the merge's writes take from its first step: which rows of the store stand, and which of
// the answer's rows were removed on this device since the request.
struct VaultCacheService::MergePlan
{
    QSet<RowKey> changed;  // rows changed on this device since the request
    QSet<QString> pending; // items with a change in the outbox
    QSet<RowKey> standing; // rows of the two above that the store holds: the answer leaves them
    QSet<RowKey> removedSince;

    bool keeps(const RowKey &rowKey) const
    {
        return changed.contains(rowKey) || (rowKey.kind == int(StoredRowKind::Item) && pending.contains(rowKey.id));
    }
};

// What the answer shows otherwise than the store, read before it is written: the rows whose stored
// value stands instead of the answer's (the outbox's record laid over the items), and the answer's
// rows removed here since the request. An item with a change in the outbox and no row yet takes
// the answer's value, as the writes store it.
VaultCacheService::Merged VaultCacheService::compareRows(const SecureBytes &key, const QString &owner,
                                                         const CachedAnswerRows &answer, quint64 requestMark,
                                                         const LayOver &layOver, MergePlan &plan)
{
    sqlite3 *handle = db();
    const QHash<QString, QJsonObject> records = pendingRecords(key, owner);
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        plan.pending.insert(it.key());
    {
        const std::lock_guard lock(m_notesLock);
        for (auto it = m_removals.cbegin(); it != m_removals.cend(); ++it)
            if (it.value() > requestMark)
                plan.removedSince.insert({it.key().first, it.key().second});
    }
    const auto laidOver = [&](const StoredRow &row) {
        if (row.kind != StoredRowKind::Item || !layOver || !records.contains(row.id))
            return row.json;
        return QJsonDocument(layOver(QJsonDocument::fromJson(row.json).object(), records.value(row.id)))
            .toJson(QJsonDocument::Compact);
    };

    Merged merged;
    CacheStatement select(handle, "SELECT kind, id, revision, blob, changed > ?2 FROM rows WHERE owner = ?1 AND "
                                  "(changed > ?2 OR (kind = 0 AND id IN (SELECT value FROM json_each(?3))))");
    QJsonArray pendingIds;
    for (const QString &id : std::as_const(plan.pending))
        pendingIds.append(id);
    const QByteArray pendingJson = QJsonDocument(pendingIds).toJson(QJsonDocument::Compact);
    select.bind(1, owner).bind(2, qint64(storedChange(requestMark))).bindUtf8(3, pendingJson);
    while (select.step()) {
        StoredRow row{StoredRowKind(select.integer(0)), select.text(1), select.text(2), {}};
        const RowKey rowKey{int(row.kind), row.id};
        if (select.integer(4) != 0)
            plan.changed.insert(rowKey);
        plan.standing.insert(rowKey);
        try {
            row.json = DbCryptoService::decryptWith(key, select.text(3)).toUtf8();
        } catch (const std::exception &) {
            // Unreadable: the answer's value shows.
            continue;
        }
        row.json = laidOver(row);
        merged.kept.append(std::move(row));
    }
    QSet<QString> taken;
    for (const StoredRow &row : answer.rows) {
        const RowKey rowKey{int(row.kind), row.id};
        if (plan.removedSince.contains(rowKey)) {
            merged.removed.append(row);
            continue;
        }
        if (plan.keeps(rowKey) && !plan.standing.contains(rowKey) && !taken.contains(row.id)) {
            taken.insert(row.id);
            merged.kept.append(StoredRow{row.kind, row.id, row.revision, laidOver(row)});
        }
    }
    return merged;
}

// The whole answer of a sync, stored as rows in one transaction, around the rows the first step
// found standing. The other owners' rows go: the cache holds one vault.
void VaultCacheService::writeMergedRows(const SecureBytes &key, const QString &owner, const CachedAnswerRows &answer,
                                        const MergePlan &plan)
{
    sqlite3 *handle = db();
    QSet<RowKey> standing = plan.standing;
    QSet<RowKey> listed;
    listed.reserve(answer.rows.size());
    const LargerPageCache cache(handle, pageCacheFor(owner, answer));
    Transaction transaction(handle);
    {
        CacheStatement others(handle, "DELETE FROM rows WHERE owner <> ?1");
        others.bind(1, owner).run();
        CacheStatement otherRest(handle, "DELETE FROM answer_rest WHERE owner <> ?1");
        otherRest.bind(1, owner).run();
        CacheStatement legacy(handle, "DELETE FROM sync_cache");
        legacy.run();
    }
    RowWrites writes(handle, owner);
    // The rows are sealed a batch at a time, then written in their order.
    constexpr qsizetype kSealBatch = 256;
    QList<std::pair<const StoredRow *, qint64>> batch;
    QList<QByteArrayView> texts;
    batch.reserve(kSealBatch);
    texts.reserve(kSealBatch);
    const auto writeBatch = [&] {
        writes.putPlaced(batch, DbCryptoService::sealUtf8BatchWith(key, texts));
        batch.clear();
        texts.clear();
    };
    qint64 position = 0;
    for (const StoredRow &row : answer.rows) {
        ++position;
        const RowKey rowKey{int(row.kind), row.id};
        listed.insert(rowKey);
        if (plan.removedSince.contains(rowKey))
            continue;
        // Stored as the server has it only where this device holds no value of its own; an item
        // with a change in the outbox and no row takes the answer's first.
        if (plan.keeps(rowKey)) {
            if (standing.contains(rowKey))
                continue;
            standing.insert(rowKey);
        }
        batch.append({&row, position});
        texts.append(row.json);
        if (batch.size() == kSealBatch)
            writeBatch();
    }
    writeBatch();
    // Rows the answer no longer lists go, unless changed here since the request.
    QList<RowKey> gone;
    {
        CacheStatement select(handle, "SELECT kind, id FROM rows WHERE owner = ?1");
        select.bind(1, owner);
        while (select.step()) {
            const RowKey rowKey{int(select.integer(0)), select.text(1)};
            if (!listed.contains(rowKey) && !plan.keeps(rowKey))
                gone.append(rowKey);
        }
    }
    for (const RowKey &rowKey : std::as_const(gone))
        writes.remove(rowKey.kind, rowKey.id);
    writeRest(handle, key, owner, answer.rest);
    transaction.commit();
    {
        // The server's items replace what changes this device delivered before the request.
        const std::lock_guard lock(m_notesLock);
        m_deliveredRevisions.clear();
    }
}

VaultCacheService::Merged VaultCacheService::mergeRows(const SecureBytes &key, const QString &owner,
                                                       const CachedAnswerRows &answer, quint64 requestMark,
                                                       const LayOver &layOver)
{
    MergePlan plan;
    Merged merged = compareRows(key, owner, answer, requestMark, layOver, plan);
    writeMergedRows(key, owner, answer, plan);
    return merged;
}

VaultCacheService::MergeRun VaultCacheService::startMerge(CacheOwner owner, CachedAnswerRows answer,
                                                          quint64 requestMark, LayOver layOver)
{
    auto rows = std::make_shared<const CachedAnswerRows>(std::move(answer));
    auto plan = std::make_shared<MergePlan>();
    const SecureBytes key = m_crypto.keyCopy();
    // Queued together: no job of another call comes between the two steps.
    QCoro::Task<Merged> comparing = m_workers.run([this, key, owner, rows, requestMark, layOver, plan] {
        // Another account's answer never replaces the rows of the one signed in.
        admit(owner);
        return compareRows(key, owner.tag, *rows, requestMark, layOver, *plan);
    });
    QCoro::Task<void> writing = m_workers.run([this, key, owner, rows, plan] {
        admit(owner);
        writeMergedRows(key, owner.tag, *rows, *plan);
    });
    return {std::move(comparing), checkpointAfter(std::move(writing))};
}

QCoro::Task<void> VaultCacheService::checkpointAfter(QCoro::Task<void> writing)
{
    co_await writing;
    checkpointLater();
}

QCoro::Task<VaultCacheService::Merged> VaultCacheService::mergeAnswer(CacheOwner owner, CachedAnswerRows answer,
                                                                      quint64 requestMark, LayOver layOver)
{
    MergeRun run = startMerge(std::move(owner), std::move(answer), requestMark, std::move(layOver));
    Merged merged = co_await run.compared;
    co_await run.written;
    co_return merged;
}

QCoro::Task<void> VaultCacheService::saveRawSync(CacheOwner owner, QString json)
{
    QCoro::Task<CachedAnswerRows> splitting = m_workers.run([json = std::move(json)] {
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        if (!doc.isObject())
            throw DetailedException(QStringLiteral("cache_unreadable"), QStringLiteral("answer is not a JSON object"));
        return CachedAnswerRows::split(doc.object());
    });
    CachedAnswerRows rows = co_await splitting;
    // Nothing changed on this device is newer than a whole answer stored on purpose.
    co_await mergeAnswer(std::move(owner), std::move(rows), m_changes.load());
}

// Once per cache of the form before rows: its one answer becomes rows, then goes.
std::optional<QByteArray> VaultCacheService::convertLegacyAnswer(const SecureBytes &key, const QString &owner)
{
    sqlite3 *handle = db();
    QString blob;
    {
        CacheStatement select(handle, "SELECT raw_json FROM sync_cache WHERE id = 1 AND owner = ?1");
        select.bind(1, owner);
        if (!select.step() || select.isNull(0))
            return std::nullopt;
        blob = select.text(0);
    }
    QJsonDocument doc;
    try {
        doc = QJsonDocument::fromJson(DbCryptoService::decryptWith(key, blob).toUtf8());
    } catch (const std::exception &) {
    }
    if (!doc.isObject()) {
        sqliteExec(handle, "DELETE FROM sync_cache", kCacheStorageFailure);
        return std::nullopt;
    }
    const CachedAnswerRows answer = CachedAnswerRows::split(doc.object());
    mergeRows(key, owner, answer, m_changes.load(), {});
    return std::nullopt;
}

std::optional<CachedAnswerRows> VaultCacheService::storedAnswer(const SecureBytes &key, const QString &owner,
                                                                const LayOver &layOver)
{
    sqlite3 *handle = db();
    QByteArray rest;
    for (int attempt = 0;; ++attempt) {
        CacheStatement select(handle, "SELECT blob FROM answer_rest WHERE owner = ?1");
        select.bind(1, owner);
        if (!select.step()) {
            // The form before rows: converted once, then read as rows.
            if (attempt > 0)
                return std::nullopt;
            convertLegacyAnswer(key, owner);
            continue;
        }
        try {
            rest = DbCryptoService::decryptWith(key, select.text(0)).toUtf8();
        } catch (const std::exception &) {
            // Another key or damage: the store is as good as empty until the next sync.
            CacheStatement clear(handle, "DELETE FROM answer_rest WHERE owner = ?1");
            clear.bind(1, owner).run();
            CacheStatement clearRows(handle, "DELETE FROM rows WHERE owner = ?1");
            clearRows.bind(1, owner).run();
            return std::nullopt;
        }
        break;
    }
    QList<StoredRow> rows;
    QList<RowKey> unreadable;
    CacheStatement select(handle, "SELECT kind, id, revision, blob FROM rows WHERE owner = ?1 "
                                  "ORDER BY kind, position");
    select.bind(1, owner);
    while (select.step()) {
        StoredRow row{StoredRowKind(select.integer(0)), select.text(1), select.text(2), {}};
        try {
            row.json = DbCryptoService::decryptWith(key, select.text(3)).toUtf8();
        } catch (const std::exception &) {
            unreadable.append({int(row.kind), row.id});
            continue;
        }
        rows.append(std::move(row));
    }
    RowWrites writes(handle, owner);
    for (const RowKey &rowKey : std::as_const(unreadable))
        writes.remove(rowKey.kind, rowKey.id);
    // The outbox is laid over the rows at every start.
    if (layOver) {
        QHash<QString, QJsonObject> records = pendingRecords(key, owner);
        for (StoredRow &row : rows) {
            if (row.kind != StoredRowKind::Item || !records.contains(row.id))
                continue;
            row.json = QJsonDocument(layOver(QJsonDocument::fromJson(row.json).object(), records.take(row.id)))
                           .toJson(QJsonDocument::Compact);
        }
    }
    return CachedAnswerRows{std::move(rest), std::move(rows)};
}

QCoro::Task<std::optional<QString>> VaultCacheService::loadRawSync(CacheOwner owner, LayOver layOver)
{
    QCoro::Task<std::optional<QByteArray>> loading = m_workers.run(
        [this, key = m_crypto.keyCopy(), owner, layOver]() -> std::optional<QByteArray> {
            admit(owner);
            const std::optional<CachedAnswerRows> stored = storedAnswer(key, owner.tag, layOver);
            if (!stored)
                return std::nullopt;
            return CachedAnswerRows::assemble(stored->rest, stored->rows);
        });
    const std::optional<QByteArray> text = co_await loading;
    if (!text)
        co_return std::nullopt;
    co_return QString::fromUtf8(*text);
}

QCoro::Task<std::optional<CachedAnswerRows>> VaultCacheService::loadRows(CacheOwner owner, LayOver layOver)
{
    QCoro::Task<std::optional<CachedAnswerRows>> loading = m_workers.run(
        [this, key = m_crypto.keyCopy(), owner, layOver] {
            admit(owner);
            return storedAnswer(key, owner.tag, layOver);
        });
    co_return co_await loading;
}

QCoro::Task<std::optional<QByteArray>> VaultCacheService::readRow(CacheOwner owner, StoredRowKind kind, QString id)
{
    QCoro::Task<std::optional<QByteArray>> reading = m_workers.run([this, key = m_crypto.keyCopy(), owner, kind, id] {
        admit(owner);
        return readRowJson(db(), key, owner.tag, int(kind), id);
    });
    co_return co_await reading;
}

QCoro::Task<void> VaultCacheService::editRow(CacheOwner account, StoredRowKind kind, QString id, RowEdit edit)
{
    const quint64 change = nextChange();
    QCoro::Task<void> editing = m_workers.run(
        [this, key = m_crypto.keyCopy(), account, kind, id, edit = std::move(edit), change] {
            admit(account);
            const QString &owner = account.tag;
            sqlite3 *handle = db();
            std::optional<QJsonObject> before;
            if (const std::optional<QByteArray> json = readRowJson(handle, key, owner, int(kind), id))
                before = QJsonDocument::fromJson(*json).object();
            std::optional<QJsonObject> after = edit(before);
            if (!after)
                return;
            if (!after->contains(QStringLiteral("id")) && !after->contains(QStringLiteral("Id")))
                after->insert(QStringLiteral("id"), id);
            StoredRow row = CachedAnswerRows::row(kind, *after);
            row.id = id;
            RowWrites(handle, owner).put(row, storedChange(change), DbCryptoService::sealUtf8With(key, row.json));
        });
    co_await editing;
}

QCoro::Task<void> VaultCacheService::editRows(CacheOwner account, StoredRowKind kind, RowEdit edit)
{
    const quint64 change = nextChange();
    QCoro::Task<void> editing = m_workers.run([this, key = m_crypto.keyCopy(), account, kind, edit = std::move(edit),
                                               change] {
        admit(account);
        const QString &owner = account.tag;
        sqlite3 *handle = db();
        QList<StoredRow> changedRows;
        {
            CacheStatement select(handle, "SELECT id, blob FROM rows WHERE owner = ?1 AND kind = ?2");
            select.bind(1, owner).bind(2, qint64(kind));
            while (select.step()) {
                std::optional<QJsonObject> before;
                try {
                    before =
                        QJsonDocument::fromJson(DbCryptoService::decryptWith(key, select.text(1)).toUtf8()).object();
                } catch (const std::exception &) {
                    continue;
                }
                if (const std::optional<QJsonObject> after = edit(before)) {
                    StoredRow row = CachedAnswerRows::row(kind, *after);
                    row.id = select.text(0);
                    changedRows.append(std::move(row));
                }
            }
        }
        Transaction transaction(handle);
        RowWrites writes(handle, owner);
        for (const StoredRow &row : std::as_const(changedRows))
            writes.put(row, storedChange(change), DbCryptoService::sealUtf8With(key, row.json));
        transaction.commit();
    });
    co_await editing;
}

QCoro::Task<void> VaultCacheService::removeRows(CacheOwner owner, StoredRowKind kind, QStringList ids)
{
    const quint64 change = nextChange();
    {
        const std::lock_guard lock(m_notesLock);
        for (const QString &id : std::as_const(ids))
            m_removals.insert({int(kind), id}, change);
    }
    QCoro::Task<void> removing = m_workers.run([this, owner, kind, ids] {
        admit(owner);
        sqlite3 *handle = db();
        Transaction transaction(handle);
        RowWrites writes(handle, owner.tag);
        for (const QString &id : ids)
            writes.remove(int(kind), id);
        transaction.commit();
    });
    co_await removing;
}

QCoro::Task<bool> VaultCacheService::settleQueuedWrite(CacheOwner account, qint64 outboxId, quint64 seq,
                                                       StoredRowKind kind, QString id, RowEdit edit, LaterUpdates later)
{
    const quint64 change = nextChange();
    QCoro::Task<bool> settling = m_workers.run(
        [this, key = m_crypto.keyCopy(), account, outboxId, seq, kind, id, edit, change, later] {
            // The answer of an account signed out since goes nowhere: its entry stays marked
            // sent, settled by that account's next sync.
            admit(account);
            const QString &owner = account.tag;
            sqlite3 *handle = db();
            // Open, and mended if damaged, before its file is attached.
            outbox();
            // One transaction over both files. The store's file commits first, flushed: the row
            // is on disk before the entry's removal, which goes unflushed; a power cut between
            // them leaves the change marked sent, which the next sync settles by comparing.
            const AttachedOutbox queued(handle, outboxPath());
            Transaction transaction(handle);
            std::optional<StoredRow> delivered;
            if (edit) {
                std::optional<QJsonObject> before;
                if (const std::optional<QByteArray> json = readRowJson(handle, key, owner, int(kind), id))
                    before = QJsonDocument::fromJson(*json).object();
                if (const std::optional<QJsonObject> after = edit(before)) {
                    StoredRow row = CachedAnswerRows::row(kind, *after);
                    if (row.id.isEmpty())
                        row.id = id;
                    RowWrites writes(handle, owner);
                    writes.put(row, storedChange(change), DbCryptoService::sealUtf8With(key, row.json));
                    // Kept under the server's id: the one this client made up goes.
                    if (row.id != id)
                        writes.remove(int(kind), id);
                    delivered = std::move(row);
                }
            }
            carryToLaterUpdates(handle, "queued.", key, owner, outboxId, seq, later);
            // An entry written over since it was read holds a newer change, not sent yet: it stays.
            bool removed = false;
            {
                CacheStatement remove(handle, "DELETE FROM queued.outbox WHERE id = ?1 AND seq = ?2");
                remove.bind(1, outboxId).bind(2, qint64(seq)).run();
                removed = sqlite3_changes(handle) > 0;
            }
            if (!removed) {
                CacheStatement unmark(handle, "UPDATE queued.outbox SET sent_json = NULL WHERE id = ?1");
                unmark.bind(1, outboxId).run();
            }
            transaction.commit();
            if (delivered)
                noteDelivered(*delivered);
            return removed;
        });
    co_return co_await settling;
}
