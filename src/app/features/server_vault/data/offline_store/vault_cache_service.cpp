#include "features/server_vault/data/offline_store/vault_cache_service.h"

#include "core/coded_failures.h"
#include "core/core_logging.h"
#include "core/storage/database_files.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/sqlite_statement.h"
#include "features/server_vault/data/offline_store/vault_cache_sql.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

#include <utility>

#include <sqlite3.h>

namespace {

constexpr int kSchemaVersion = 5;
// How long the store waits after a sync's merge before it moves the merge's log into the file.
constexpr int kCheckpointDelayMs = 3000;

void exec(sqlite3 *db, const char *sql)
{
    sqliteExec(db, sql, kCacheStorageFailure);
}

bool passesQuickCheck(const QString &path)
{
    sqlite3 *handle = nullptr;
    bool sound = true;
    try {
        handle = openCacheHandle(path);
        CacheStatement check(handle, "PRAGMA quick_check");
        while (check.step())
            sound = sound && check.text(0) == QLatin1String("ok");
    } catch (const std::exception &) {
        sound = false;
    }
    sqlite3_close_v2(handle);
    return sound;
}

} // namespace

void VaultCacheService::createOrUpgrade(sqlite3 *db)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        CacheStatement version(db, "PRAGMA user_version");
        const qint64 current = version.step() ? version.integer(0) : 0;
        if (current == 0) {
            // The queue of changes lives in the outbox, a database of its own.
            exec(db, "CREATE TABLE sync_cache (id INTEGER PRIMARY KEY, raw_json TEXT NOT NULL, "
                     "synced_at TEXT NOT NULL, owner TEXT NOT NULL DEFAULT '')");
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
        if (current < 5)
            createRowTables(db);
        if (current < kSchemaVersion)
            exec(db, "PRAGMA user_version = 5");
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

VaultCacheService::VaultCacheService(DbCryptoService &crypto)
    : m_crypto(crypto), m_checkpointTimer(std::make_unique<QTimer>())
{
    m_checkpointTimer->setSingleShot(true);
    m_checkpointTimer->setInterval(kCheckpointDelayMs);
    QObject::connect(m_checkpointTimer.get(), &QTimer::timeout, [this] {
        m_workers.runDetached([this] {
            if (m_db)
                sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        });
    });
}

QCoro::Task<void> VaultCacheService::setOwner(CacheOwner owner, QStringList formerOwners)
{
    {
        const std::lock_guard lock(m_ownerLock);
        if (owner == m_owner && !m_ownerEnded)
            co_return;
        // A request of a signed-out account that starts while the sign-out waits for the store
        // must not claim it back: an ended sign-in stays ended.
        if (m_endedOwners.contains(owner)) {
            qCInfo(lcVaultCache) << "a sign-in that has ended did not take the store back";
            throw CodedException(kSessionEndedCode);
        }
        m_owner = owner;
        m_ownerEnded = false;
    }
    if (owner.tag.isEmpty())
        co_return;
    // Opening the store is a database's start and may wait for the disk: not on the caller's thread.
    QCoro::Task<void> claimed = m_workers.run([this, owner = owner.tag, formerOwners] {
        for (const char *sql :
             {"UPDATE sync_cache SET owner = ?1 WHERE owner = ''", "UPDATE rows SET owner = ?1 WHERE owner = ''",
              "UPDATE answer_rest SET owner = ?1 WHERE owner = ''",
              "UPDATE unsent_marks SET owner = ?1 WHERE owner = ''"}) {
            CacheStatement adopt(db(), sql);
            adopt.bind(1, owner).step();
        }
        CacheStatement adoptQueued(outbox(), "UPDATE outbox SET owner = ?1 WHERE owner = ''");
        adoptQueued.bind(1, owner).step();
        for (const QString &former : formerOwners) {
            if (former.isEmpty() || former == owner)
                continue;
            // Where the owner already holds a row of the same key, its row is the newer one.
            for (const char *sql : {"UPDATE OR IGNORE sync_cache SET owner = ?1 WHERE owner = ?2",
                                    "UPDATE OR IGNORE rows SET owner = ?1 WHERE owner = ?2",
                                    "UPDATE OR IGNORE answer_rest SET owner = ?1 WHERE owner = ?2",
                                    "UPDATE OR IGNORE unsent_marks SET owner = ?1 WHERE owner = ?2"}) {
                CacheStatement adopt(db(), sql);
                adopt.bind(1, owner).bind(2, former).step();
            }
            for (const char *sql : {"UPDATE OR IGNORE outbox SET owner = ?1 WHERE owner = ?2",
                                    "UPDATE OR IGNORE outbox_unknown_revisions SET owner = ?1 WHERE owner = ?2"}) {
                CacheStatement adoptFormer(outbox(), sql);
                adoptFormer.bind(1, owner).bind(2, former).step();
            }
        }
    });
    co_await claimed;
}

CacheOwner VaultCacheService::owner() const
{
    const std::lock_guard lock(m_ownerLock);
    return m_owner;
}

bool VaultCacheService::holds(const CacheOwner &owner) const
{
    const std::lock_guard lock(m_ownerLock);
    return !m_ownerEnded && owner == m_owner;
}

QCoro::Task<void> VaultCacheService::endOwner()
{
    {
        const std::lock_guard lock(m_ownerLock);
        m_ownerEnded = true;
        if (!m_owner.tag.isEmpty() && !m_endedOwners.contains(m_owner))
            m_endedOwners.append(m_owner);
    }
    {
        // What this run noted of the account's changes is no other account's to build on.
        const std::lock_guard lock(m_notesLock);
        m_deliveredRevisions.clear();
        m_removals.clear();
    }
    // The job running now may be one of the account's, admitted before the end: it ends first,
    // and every later one finds the account ended.
    QCoro::Task<void> drained = m_workers.run([] {});
    co_await drained;
}

void VaultCacheService::admit(const CacheOwner &owner) const
{
    const std::lock_guard lock(m_ownerLock);
    if (!m_ownerEnded && owner == m_owner)
        return;
    qCInfo(lcVaultCache) << "a call of an account no longer signed in was refused";
    throw CodedException(kSessionEndedCode);
}

VaultCacheService::~VaultCacheService()
{
    // Jobs still running or queued use the handles.
    m_workers.waitForDone();
    sqlite3_close_v2(m_db);
    sqlite3_close_v2(m_outboxDb);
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

QCoro::Task<void> VaultCacheService::wipeDamagedCopy()
{
    for (const QString &file : sqliteDatabaseFiles(damagedCopyPath())) {
        if (QFile::exists(file))
            co_await SecureFileDeleter::deleteFile(file);
    }
}

QCoro::Task<void> VaultCacheService::shutDown()
{
    // Queued jobs use the handles: they are closed after them, on the same thread, and the jobs
    // asked for later find them closed.
    QCoro::Task<void> closing = m_workers.run([this] {
        m_shutDown = true;
        sqlite3_close_v2(std::exchange(m_db, nullptr));
        sqlite3_close_v2(std::exchange(m_outboxDb, nullptr));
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
    sqlite3 *handle = openCacheHandle(path);
    try {
        // Write-ahead logging: a row's change is written once, and readers never wait for it.
        // Commits are flushed unless they say otherwise: a delivered change leaves the outbox
        // once its row is written, so a row lost to a power cut would take a change the window
        // showed as saved with it. One flush of the log per change; the log moves into the file
        // after a sync's merge.
        exec(handle, "PRAGMA journal_mode = WAL");
        exec(handle, "PRAGMA synchronous = FULL");
        exec(handle, "PRAGMA wal_autocheckpoint = 0");
        createOrUpgrade(handle);
        exec(handle, "CREATE TABLE IF NOT EXISTS unsent_marks (owner TEXT NOT NULL, cipher_id TEXT NOT NULL, "
                     "outbox TEXT NOT NULL, PRIMARY KEY (owner, cipher_id))");
        readChangeCount(handle);
        adoptLegacyQueue(handle, true);
    } catch (...) {
        sqlite3_close_v2(handle);
        throw;
    }
    m_db = handle;
    return m_db;
}

QCoro::Task<VaultCacheService::Rebuild> VaultCacheService::rebuildDamaged()
{
    // Jobs already queued use the handles: they end first, and the handles with them.
    QCoro::Task<std::optional<Rebuild>> closing = m_workers.run([this]() -> std::optional<Rebuild> {
        sqlite3_close_v2(std::exchange(m_db, nullptr));
        {
            const std::lock_guard lock(m_outboxOpening);
            sqlite3_close_v2(std::exchange(m_outboxDb, nullptr));
        }
        if (m_shutDown)
            throw StateError(QStringLiteral("Vault cache closed"));
        // The damage may lie in the outbox, which is checked and mended as it opens again: the
        // item store goes only when it is damaged itself.
        if (passesQuickCheck(databasePath())) {
            db();
            outbox();
            return std::nullopt;
        }
        // A file from before the outbox may still hold queued changes: what can be read is kept.
        Rebuild kept;
        sqlite3 *damaged = nullptr;
        try {
            damaged = openCacheHandle(databasePath());
            kept = adoptLegacyQueue(damaged, false);
        } catch (const std::exception &e) {
            qCWarning(lcVaultCache).noquote() << "damaged sync cache: no queue read:" << displayTextOf(e);
            kept = adoptLegacyQueue(nullptr, false);
        }
        sqlite3_close_v2(damaged);
        kept.storeWiped = true;
        return kept;
    });
    const std::optional<Rebuild> damaged = co_await closing;
    if (!damaged) {
        qCWarning(lcVaultCache) << "sync cache sound, kept; the outbox was opened again";
        co_return Rebuild{};
    }
    const Rebuild rebuilt = *damaged;
    // It holds the cached vault of whoever used it: wiped, not kept aside.
    co_await wipeDamagedCopy();
    for (const QString &file : sqliteDatabaseFiles(databasePath())) {
        if (!QFile::exists(file))
            continue;
        co_await SecureFileDeleter::deleteFile(file);
        if (QFile::exists(file))
            throw DetailedException(kCacheStorageFailure, QStringLiteral("cannot remove the damaged %1").arg(file));
    }
    QCoro::Task<void> reopening = m_workers.run([this] { db(); });
    co_await reopening;
    qCWarning(lcVaultCache).noquote()
        << "damaged sync cache wiped and made anew; the outbox is kept"
        << (rebuilt.writesKept ? QStringLiteral("(%1 older queued writes taken over)").arg(rebuilt.writesKept)
                               : QString());
    co_return rebuilt;
}

// The answer's pages move from the log into the file after its write, while nobody waits for
// them; the log then starts over instead of growing by an answer per sync. Not at once: a big
// vault's pages take a second or more to move, and the jobs a sign-in asks for right after its
// merge (the changes lost, the notices, the first saves) would wait behind them. Until then the
// rows are read from the log; closing the store moves whatever is left.
void VaultCacheService::checkpointLater()
{
    QMetaObject::invokeMethod(m_checkpointTimer.get(), qOverload<>(&QTimer::start));
}
