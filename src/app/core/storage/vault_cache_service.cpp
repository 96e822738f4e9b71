#include "core/storage/vault_cache_service.h"

#include "core/coded_failures.h"
#include "core/core_logging.h"
#include "core/storage/database_files.h"
#include "core/storage/sqlite_statement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <utility>

#include <sqlite3.h>

namespace {

constexpr int kSchemaVersion = 3;

// Failures the offline copy has no code of its own for: its files, like the app's others.
const QString kCacheStorageFailure = QStringLiteral("cache_storage");

class Statement : public SqliteStatement
{
public:
    Statement(sqlite3 *db, const char *sql) : SqliteStatement(db, sql, kCacheStorageFailure) {}
};

void exec(sqlite3 *db, const char *sql)
{
    sqliteExec(db, sql, kCacheStorageFailure);
}

// Local time with milliseconds and no zone, the form the cache's time columns keep.
QString localNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void createOrUpgrade(sqlite3 *db)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        Statement version(db, "PRAGMA user_version");
        const qint64 current = version.step() ? version.integer(0) : 0;
        if (current == 0) {
            exec(db, "CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, "
                     "synced_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')");
            exec(db, "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "cipher_id TEXT NOT NULL, action TEXT NOT NULL, payload_json TEXT NOT NULL, "
                     "created_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')");
        } else {
            if (current < 2) {
                // Older caches hold values in a form this version does not read: empty, keep the tables.
                exec(db, "DELETE FROM sync_cache");
                exec(db, "DELETE FROM write_queue");
            }
            if (current < 3) {
                // Rows from before owners were recorded carry none; the first owner set takes them.
                exec(db, "ALTER TABLE sync_cache ADD COLUMN owner TEXT NOT NULL DEFAULT ''");
                exec(db, "ALTER TABLE write_queue ADD COLUMN owner TEXT NOT NULL DEFAULT ''");
            }
        }
        if (current < kSchemaVersion)
            exec(db, "PRAGMA user_version = 3");
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

VaultCacheService::VaultCacheService(DbCryptoService &crypto) : m_crypto(crypto) {}

void VaultCacheService::setOwner(const QString &owner)
{
    if (owner == m_owner)
        return;
    m_owner = owner;
    if (owner.isEmpty())
        return;
    for (const char *sql :
         {"UPDATE sync_cache SET owner = ?1 WHERE owner = ''", "UPDATE write_queue SET owner = ?1 WHERE owner = ''"}) {
        Statement adopt(db(), sql);
        adopt.bind(1, owner).step();
    }
}

void VaultCacheService::adoptRowsOf(const QStringList &formerOwners)
{
    if (m_owner.isEmpty())
        return;
    for (const QString &former : formerOwners) {
        if (former.isEmpty() || former == m_owner)
            continue;
        for (const char *sql : {"UPDATE sync_cache SET owner = ?1 WHERE owner = ?2",
                                "UPDATE write_queue SET owner = ?1 WHERE owner = ?2"}) {
            Statement adopt(db(), sql);
            adopt.bind(1, m_owner).bind(2, former).step();
        }
    }
}

VaultCacheService::~VaultCacheService()
{
    // Jobs still running or queued use the handles.
    m_workers.waitForDone();
    sqlite3_close_v2(m_answerDb);
    sqlite3_close_v2(m_db);
}

QString VaultCacheService::databasePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("vault_cache.db"));
}

QString VaultCacheService::damagedCopyPath()
{
    return databasePath() + QStringLiteral(".damaged");
}

namespace {

sqlite3 *openHandle(const QString &path)
{
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throwSqliteFailure(nullptr, rc, "open", QStringLiteral("cache_unreadable"),
                           message + QStringLiteral(" in ") + path);
    }
    sqlite3_busy_timeout(handle, 5000);
    return handle;
}

} // namespace

QCoro::Task<void> VaultCacheService::shutDown()
{
    m_shutDown = true;
    // Queued jobs use the handles: they are closed after them, on the same thread.
    QCoro::Task<void> closing = m_workers.run([this] {
        sqlite3_close_v2(std::exchange(m_answerDb, nullptr));
        sqlite3_close_v2(std::exchange(m_db, nullptr));
    });
    co_await closing;
}

sqlite3 *VaultCacheService::db()
{
    if (m_shutDown)
        throw StateError(QStringLiteral("Vault cache closed"));
    if (m_db)
        return m_db;
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *handle = openHandle(path);
    sqlite3 *answerHandle = nullptr;
    try {
        // The cached answer is megabytes in one value: large pages make its write several times
        // quicker. Takes effect only in a database without tables yet.
        exec(handle, "PRAGMA page_size = 65536");
        // Write-ahead logging writes a replaced answer once, instead of first copying the old
        // one into a rollback journal. The mode stays with the file; older files change over here.
        bool logged = false;
        {
            Statement mode(handle, "PRAGMA journal_mode = WAL");
            logged = mode.step() && mode.text(0) == QLatin1String("wal");
        }
        // Every commit of this connection (the write queue above all) is on disk before it is
        // reported. Its commits stay small: checkpoints are left to the answer's connection.
        exec(handle, "PRAGMA synchronous = FULL");
        exec(handle, "PRAGMA wal_autocheckpoint = 0");
        createOrUpgrade(handle);
        // The answer is written through a connection of its own whose commits are not flushed
        // to disk. After a power loss its latest write may be missing, which leaves the previous
        // answer in place, never a damaged file; the next sync writes it again. The log is
        // flushed before every checkpoint and by every commit of the main connection, so no
        // queued write committed there can be lost with it. A file that cannot have the log (its
        // file system lacks what it needs) keeps its rollback journal, and every write its full
        // flush.
        answerHandle = openHandle(path);
        if (logged)
            exec(answerHandle, "PRAGMA synchronous = NORMAL");
        exec(answerHandle, "PRAGMA wal_autocheckpoint = 0");
    } catch (...) {
        sqlite3_close_v2(answerHandle);
        sqlite3_close_v2(handle);
        throw;
    }
    m_db = handle;
    m_answerDb = answerHandle;
    return m_db;
}

namespace {

struct SalvagedWrite
{
    QString cipherId, action, payloadBlob, createdAt, owner;
};

struct Salvage
{
    QList<SalvagedWrite> writes;
    bool complete = false;
};

// Reads the queue of a damaged file row by row, as far as SQLite can.
Salvage salvageQueue(const QString &path)
{
    Salvage salvage;
    sqlite3 *handle = nullptr;
    try {
        handle = openHandle(path);
        Statement select(handle, "SELECT cipher_id, action, payload_json, created_at, owner FROM write_queue "
                                 "ORDER BY id ASC");
        while (select.step()) {
            salvage.writes.append({select.text(0), select.text(1), select.text(2), select.text(3), select.text(4)});
        }
        salvage.complete = true;
    } catch (const std::exception &e) {
        qCWarning(lcVaultCache).noquote()
            << "damaged sync cache: queue read up to row" << salvage.writes.size() << displayTextOf(e);
    }
    sqlite3_close_v2(handle);
    return salvage;
}

} // namespace

QCoro::Task<VaultCacheService::Rebuild> VaultCacheService::rebuildDamaged()
{
    // Jobs already queued use the handles: they end first, and the handles with them.
    QCoro::Task<void> closing = m_workers.run([this] {
        sqlite3_close_v2(std::exchange(m_answerDb, nullptr));
        sqlite3_close_v2(std::exchange(m_db, nullptr));
    });
    co_await closing;
    if (m_shutDown)
        throw StateError(QStringLiteral("Vault cache closed"));
    const QStringList files = sqliteDatabaseFiles(databasePath());
    const QStringList aside = sqliteDatabaseFiles(damagedCopyPath());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile::remove(aside.at(i));
        if (QFile::exists(files.at(i)) && !QFile::rename(files.at(i), aside.at(i)))
            throw DetailedException(kCacheStorageFailure,
                                    QStringLiteral("cannot move the damaged %1 aside").arg(files.at(i)));
    }
    const Salvage salvage = salvageQueue(aside.constFirst());
    sqlite3 *handle = db();
    for (const SalvagedWrite &write : salvage.writes) {
        Statement insert(handle, "INSERT INTO write_queue (cipher_id, action, payload_json, created_at, owner) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, write.cipherId)
            .bind(2, write.action)
            .bind(3, write.payloadBlob)
            .bind(4, write.createdAt)
            .bind(5, write.owner)
            .step();
    }
    qCWarning(lcVaultCache).noquote() << "damaged sync cache moved to" << aside.constFirst() << "- kept"
                                      << salvage.writes.size() << "queued writes"
                                      << (salvage.complete ? "" : "(the rest could not be read)");
    co_return Rebuild{int(salvage.writes.size()), !salvage.complete};
}

void VaultCacheService::clearSyncCache()
{
    exec(db(), "DELETE FROM sync_cache");
}

namespace {

void writeSyncRow(sqlite3 *handle, const QByteArray &blob, const QString &owner)
{
    Statement insert(handle, "INSERT OR REPLACE INTO sync_cache (id, raw_json, synced_at, owner) "
                             "VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, qint64(1)).bindUtf8(2, blob).bind(3, localNow()).bind(4, owner);
    insert.step();
}

} // namespace

// A whole vault is megabytes of text: encode, encrypt and write it away from the UI thread.
QCoro::Task<void> VaultCacheService::saveRawSync(QString json)
{
    db();
    QCoro::Task<void> done = m_workers.run([this, key = m_crypto.keyCopy(), json = std::move(json), owner = m_owner] {
        writeAnswer(DbCryptoService::sealUtf8With(key, json.toUtf8(), std::exchange(m_spareBlob, {})), owner);
    });
    co_await done;
    checkpointLater();
}

QCoro::Task<QByteArray> VaultCacheService::sealRawSync(QByteArray json)
{
    QCoro::Task<QByteArray> sealed = m_workers.run([this, key = m_crypto.keyCopy(), json = std::move(json)] {
        return DbCryptoService::sealUtf8With(key, json, std::exchange(m_spareBlob, {}));
    });
    co_return co_await sealed;
}

QCoro::Task<void> VaultCacheService::saveSealedRawSync(QByteArray blob)
{
    db();
    QCoro::Task<void> done = m_workers.run(
        [this, blob = std::move(blob), owner = m_owner]() mutable { writeAnswer(std::move(blob), owner); });
    co_await done;
    checkpointLater();
}

void VaultCacheService::writeAnswer(QByteArray blob, const QString &owner)
{
    writeSyncRow(m_answerDb, blob, owner);
    m_spareBlob = std::move(blob);
}

// The answer's pages move from the log into the file after its write, while nobody waits for
// them; the log then starts over instead of growing by an answer per sync.
void VaultCacheService::checkpointLater()
{
    m_workers.runDetached([handle = m_answerDb] {
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    });
}

QCoro::Task<std::optional<QString>> VaultCacheService::loadRawSync()
{
    sqlite3 *handle = db();
    QCoro::Task<std::optional<QString>> read = m_workers.run([handle, owner = m_owner]() -> std::optional<QString> {
        Statement select(handle, "SELECT raw_json FROM sync_cache WHERE id = ?1 AND owner = ?2");
        select.bind(1, qint64(1)).bind(2, owner);
        if (!select.step() || select.isNull(0))
            return std::nullopt;
        return select.text(0);
    });
    const std::optional<QString> blob = co_await read;
    if (!blob)
        co_return std::nullopt;
    std::optional<QString> text;
    bool unreadable = false;
    try {
        QCoro::Task<QString> decrypted = m_workers.run(
            [key = m_crypto.keyCopy(), blob = *blob] { return DbCryptoService::decryptWith(key, blob); });
        text = co_await decrypted;
    } catch (const std::exception &) {
        unreadable = true;
    }
    if (unreadable) {
        clearSyncCache();
        co_return std::nullopt;
    }
    co_return text;
}

QCoro::Task<void> VaultCacheService::updateRawSync(std::function<void(QJsonObject &)> mutator)
{
    bool failed = false;
    try {
        const std::optional<QString> text = co_await loadRawSync();
        if (!text)
            co_return;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw DetailedException(QStringLiteral("cache_unreadable"),
                                    QStringLiteral("cached sync answer is not a JSON object"));
        QJsonObject object = doc.object();
        mutator(object);
        co_await saveRawSync(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        try {
            clearSyncCache();
        } catch (const std::exception &e) {
            // The next sync writes the cache anew; until then the stale copy is what there is.
            qCWarning(lcVaultCache).noquote() << "clearing the sync cache failed:" << displayTextOf(e);
        }
    }
}

QCoro::Task<void> VaultCacheService::enqueueWrite(QString cipherId, QJsonObject payload)
{
    QCoro::Task<void> queued = enqueueWrite(cipherId, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    co_await queued;
}

QCoro::Task<void> VaultCacheService::enqueueWrite(QString cipherId, QByteArray payloadJson)
{
    QCoro::Task<void> queued = enqueueWrite(cipherId, payloadJson, QStringLiteral("update"));
    co_await queued;
}

QCoro::Task<void> VaultCacheService::enqueueWrite(QString cipherId, QByteArray payloadJson, QString action)
{
    sqlite3 *handle = db();
    const QString blob = co_await m_crypto.encrypt(QString::fromUtf8(payloadJson));
    Statement insert(handle, "INSERT INTO write_queue (cipher_id, action, payload_json, created_at, owner) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, cipherId).bind(2, action).bind(3, blob).bind(4, localNow()).bind(5, m_owner);
    insert.step();
}

QCoro::Task<QList<QueuedWrite>> VaultCacheService::loadWriteQueue()
{
    sqlite3 *handle = db();
    struct Row
    {
        qint64 id;
        bool complete;
        QString cipherId, action, blob;
    };
    QList<Row> rows;
    {
        // Creation order: the id grows with every insert, while local clock text can go backwards.
        Statement select(handle, "SELECT id, cipher_id, action, payload_json FROM write_queue WHERE owner = ?1 "
                                 "ORDER BY id ASC");
        select.bind(1, m_owner);
        while (select.step()) {
            const bool complete = !select.isNull(1) && !select.isNull(2) && !select.isNull(3);
            rows.append({select.integer(0), complete, select.text(1), select.text(2), select.text(3)});
        }
    }
    QList<QueuedWrite> result;
    for (const Row &row : rows) {
        std::optional<QJsonObject> payload;
        QByteArray payloadJson;
        if (row.complete) {
            try {
                const QString text = co_await m_crypto.decrypt(row.blob);
                payloadJson = text.toUtf8();
                const QJsonDocument doc = QJsonDocument::fromJson(payloadJson);
                if (doc.isObject())
                    payload = doc.object();
            } catch (const std::exception &) {
                // Handled below: a row without a payload.
            }
        }
        if (!payload) {
            Statement remove(handle, "DELETE FROM write_queue WHERE id = ?1");
            remove.bind(1, row.id).step();
            continue;
        }
        result.append({row.id, row.cipherId, row.action, *payload, payloadJson});
    }
    co_return result;
}

QCoro::Task<void> VaultCacheService::removeQueuedWrite(qint64 id)
{
    Statement remove(db(), "DELETE FROM write_queue WHERE id = ?1");
    remove.bind(1, id).step();
    co_return;
}

QCoro::Task<void> VaultCacheService::setQueuedWriteAction(qint64 id, QString action)
{
    Statement change(db(), "UPDATE write_queue SET action = ?1 WHERE id = ?2");
    change.bind(1, action).bind(2, id).step();
    co_return;
}

QCoro::Task<int> VaultCacheService::countPendingWrites()
{
    Statement count(db(), "SELECT COUNT(*) as c FROM write_queue WHERE owner = ?1 "
                          "AND action IN ('update', 'delete', 'create')");
    count.bind(1, m_owner);
    co_return count.step() && !count.isNull(0) ? int(count.integer(0)) : 0;
}
