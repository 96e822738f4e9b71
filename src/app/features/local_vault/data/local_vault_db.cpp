/*
 * Keeps sealed item and folder records in an SQLite file and does its database work in jobs on one
 * serial worker. The public coroutines take what a job needs, above all a copy of the keys, on the
 * caller's side and pass a lambda to m_worker; a job therefore finishes with its own keys even if
 * the vault is locked meanwhile. Jobs share the connection in m_db, which openedHandle() opens on
 * first use, creating or upgrading the tables, and which a later job reopens after a close. Type,
 * folder, favorite flag and write time sit in plain columns for filtering and sorting, while names
 * stay sealed and are searched in memory.
 */
#include "features/local_vault/data/local_vault_db.h"

#include "core/coded_failures.h"
#include "core/storage/sqlite_statement.h"
#include "features/local_vault/data/local_item_codec.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/local_vault/domain/local_vault_logging.h"
#include "features/vault/domain/vault_search.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <utility>

namespace {

const char kFileName[] = "standalone_vault.db";

// Ties the storage failure code to each statement, so call sites need not repeat it.
class Statement : public SqliteStatement
{
public:
    Statement(sqlite3 *db, const char *sql) : SqliteStatement(db, sql, kLocalVaultStorageFailure) {}
    std::optional<QString> text(int column) const { return optionalText(column); }
};

void exec(sqlite3 *db, const char *sql)
{
    sqliteExec(db, sql, kLocalVaultStorageFailure);
}

// Runs work inside one transaction, rolled back when it throws.
template<typename F>
auto inTransaction(sqlite3 *db, F work)
{
    // IMMEDIATE takes the write lock at the start, not at the first write. What the work reads,
    // such as the newest write time, therefore cannot be changed by another connection before the
    // work writes.
    exec(db, "BEGIN IMMEDIATE");
    try {
        // A void result cannot be stored in a variable, so work without a result needs its own
        // branch.
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            exec(db, "COMMIT");
        } else {
            auto result = work();
            // The commit lies inside the try block, so a commit that fails is rolled back as well.
            exec(db, "COMMIT");
            return result;
        }
    } catch (...) {
        // Called directly and with its result ignored: a rollback that fails must not replace the
        // exception that is on its way out.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Needs the columns it names, so the upgrade path calls it after adding them. With updated_at as
// the second column, a page filtered by the first one can be read newest first without a separate
// sort.
void createItemIndexes(sqlite3 *db)
{
    exec(db, "CREATE INDEX IF NOT EXISTS idx_items_type_updated ON items(type, updated_at DESC)");
    exec(db, "CREATE INDEX IF NOT EXISTS idx_items_folder_updated ON items(folder_id, updated_at DESC)");
    exec(db, "CREATE INDEX IF NOT EXISTS idx_items_fav_updated ON items(favorite, updated_at DESC)");
    exec(db, "CREATE INDEX IF NOT EXISTS idx_items_name_lower ON items(name_lower)");
    exec(db, "CREATE INDEX IF NOT EXISTS idx_items_updated ON items(updated_at DESC)");
}

// Rows sort newest first by the text of updated_at. A write stores its UTC time, six digits of
// microseconds and a "Z": local wall-clock time, which files written before held, goes back at
// the autumn clock change and on a journey west, and the system clock itself may be set back. A
// write never sorts below a row already in the file, so that the list can put it in front: when
// the clock is behind the newest row, the write takes that row's time plus one microsecond. Rows
// of older files are read as they are; their texts compare with the new ones digit by digit.
QString sortText(qint64 micros)
{
    // Milliseconds come from the date and the last three digits from the remainder:
    // 1700000000123456 gives 2023-11-14T22:13:20.123456Z. The remainder is padded to three digits,
    // as 7 must become 007 for the texts to sort in time order.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QStringLiteral("%1Z").arg(micros % 1000, 3, 10, QLatin1Char('0'));
}

// The time a stored text names, its digits read as they stand (a local time of an older file
// as if it were UTC, so that the next write's text sorts after it).
std::optional<qint64> sortTextMicros(const QString &text)
{
    // Date and time apart: a local time of an older file may fall in a gap of this zone.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    // A valid time means the text reaches past position 11, so at(10) is within range by the time
    // it is evaluated.
    if (!date.isValid() || !time.isValid() || text.at(10) != QLatin1Char('T'))
        return std::nullopt;
    QString fraction;
    if (text.size() > 20 && text.at(19) == QLatin1Char('.')) {
        // Reads at most six digits, positions 20 to 25; finer digits are ignored.
        for (qsizetype i = 20; i < text.size() && i < 26 && text.at(i).isDigit(); ++i)
            fraction += text.at(i);
    }
    // Padding on the right keeps the value of the fraction: "5" becomes 500000 and "123" becomes
    // 123000 microseconds, while a text without a fraction gives 0.
    const qint64 micros = fraction.leftJustified(6, QLatin1Char('0')).toLongLong();
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000 + micros;
}

// Has to run inside the transaction that stores the row, or another writer could take the same
// time in between. With the clock at 10:00:00 and the newest row at 10:00:05.000000, the result is
// 10:00:05.000001; an equal time is moved on too. If the newest text cannot be parsed, the clock's
// time is used.
QString nextWriteText(sqlite3 *db, const QDateTime &writtenAt)
{
    qint64 micros = writtenAt.toMSecsSinceEpoch() * 1000;
    // MAX over an empty table still yields one row, holding NULL, so getting a row does not mean
    // that there is a time.
    Statement newest(db, "SELECT MAX(updated_at) FROM items");
    if (const auto text = newest.step() ? newest.text(0) : std::nullopt) {
        if (const auto last = sortTextMicros(*text); last && *last >= micros)
            micros = *last + 1;
    }
    return sortText(micros);
}

// The arguments stand in the order of the question marks in the text; readPage() binds them by
// position.
struct WhereClause
{
    QString text;
    QList<qint64> arguments;
};

WhereClause buildWhere(const VaultItemFilter &filter)
{
    QStringList conditions;
    WhereClause where;
    if (filter.type) {
        conditions << QStringLiteral("type = ?");
        where.arguments << int(*filter.type);
    }
    // Without a condition the text stays empty and the query covers all rows.
    if (!conditions.isEmpty())
        where.text = QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    return where;
}

std::optional<VaultItem> openItem(const std::optional<LocalRecordKeys> &keys, const std::optional<QString> &record)
{
    // While the vault is locked there are no keys, and the records are left out without the
    // warning that a damaged one causes.
    if (!keys || !record)
        return std::nullopt;
    try {
        return localItemFromJson(LocalCrypto::open(*keys, *record).toUtf8());
    } catch (...) {
        // A damaged record is left out of the list and stays in the file untouched.
        qCWarning(lcLocalVault).noquote() << "item record not readable:" << displayTextOf(std::current_exception());
        return std::nullopt;
    }
}

// Writing needs keys, so a locked vault throws here, before a job is queued. The read methods pass
// the empty optional on instead and return no items or folders.
LocalRecordKeys requireKeys(const LocalCrypto &crypto)
{
    auto keys = crypto.keys();
    if (!keys)
        throw StateError(QStringLiteral("Vault not unlocked"));
    return std::move(*keys);
}

} // namespace

LocalVaultDb::LocalVaultDb() : LocalVaultDb(defaultPath()) {}

LocalVaultDb::LocalVaultDb(const QString &path) : m_path(path), m_worker(std::make_unique<SerialWorkerRunner>()) {}

LocalVaultDb::~LocalVaultDb()
{
    // Queued jobs hold a bare pointer to this object, so they have to finish before the connection
    // and the members go away.
    m_worker->waitForDone();
    closeConnection();
}

QString LocalVaultDb::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QLatin1String(kFileName));
}

// Meant for jobs on the worker, as m_db has no lock. The handle is stored only once the whole
// setup has succeeded; after a failure it is closed, and the next call starts from the beginning.
sqlite3 *LocalVaultDb::openedHandle()
{
    if (m_db)
        return m_db;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    sqlite3 *db = nullptr;
    if (const int rc = sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       nullptr);
        rc != SQLITE_OK) {
        // The message belongs to the handle and has to be copied before the close. SQLite usually
        // hands out a handle even when opening fails, so it must be closed here as well; closing a
        // null one does nothing.
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throwSqliteFailure(nullptr, rc, "open", kLocalVaultStorageFailure, message + QStringLiteral(" in ") + m_path);
    }
    // Applied at each opening and not just at creation, so it also reaches a file put in place
    // while the connection was closed.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    try {
        // Waits up to five seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
        // The file may be a restored backup: functions named in a schema are not run for it.
        exec(db, "PRAGMA trusted_schema = OFF");
        // A negative size counts KiB instead of pages, so this allows about 16 MB of cache.
        exec(db, "PRAGMA cache_size = -16000");
        // Tables, columns and the version number change in one transaction. An upgrade that stops
        // halfway is undone completely and runs again at the next opening.
        inTransaction(db, [db] {
            Statement version(db, "PRAGMA user_version");
            const qint64 current = version.step() ? version.integer(0) : 0;
            // SQLite reports 0 for a file whose version was never set, a newly created one
            // included.
            if (current == 0) {
                exec(db, "CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, enc_json TEXT NOT NULL, "
                         "updated_at TEXT NOT NULL, type INTEGER, folder_id TEXT, "
                         "favorite INTEGER NOT NULL DEFAULT 0, name_lower TEXT, "
                         "meta_ready INTEGER NOT NULL DEFAULT 0)");
                exec(db, "CREATE TABLE IF NOT EXISTS folders (id TEXT PRIMARY KEY, enc_json TEXT NOT NULL)");
                createItemIndexes(db);
            } else if (current < kSchemaVersion) {
                // The rows already present get meta_ready 0, which marks them for repopulateRows()
                // to fill from their sealed records.
                exec(db, "ALTER TABLE items ADD COLUMN type INTEGER");
                exec(db, "ALTER TABLE items ADD COLUMN folder_id TEXT");
                exec(db, "ALTER TABLE items ADD COLUMN favorite INTEGER NOT NULL DEFAULT 0");
                exec(db, "ALTER TABLE items ADD COLUMN name_lower TEXT");
                exec(db, "ALTER TABLE items ADD COLUMN meta_ready INTEGER NOT NULL DEFAULT 0");
                createItemIndexes(db);
            }
            // The file's own record of how its keys are derived, and whether every row's index
            // columns are known to be filled (which spares each unlock a scan of the table).
            exec(db, "CREATE TABLE IF NOT EXISTS vault_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            // The upgrade has just added unfilled columns, so an earlier note that all rows are
            // ready no longer holds. If it stayed, the unlock would skip filling them.
            if (current > 0 && current < kSchemaVersion)
                exec(db, "DELETE FROM vault_meta WHERE key = 'metadata_ready'");
            // The number has to keep pace with kSchemaVersion. Were it lower, the next opening
            // would run the ALTER TABLE statements again and fail on columns that already exist.
            if (current < kSchemaVersion)
                exec(db, "PRAGMA user_version = 2");
        });
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    m_db = db;
    return m_db;
}

void LocalVaultDb::closeConnection()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        // The null pointer is what makes the next openedHandle() open the file again; it also
        // makes a second close harmless.
        m_db = nullptr;
    }
}

LocalItemPage LocalVaultDb::readPage(sqlite3 *db, const std::optional<LocalRecordKeys> &keys, int limit, int offset,
                                     const VaultItemFilter &filter)
{
    const WhereClause where = buildWhere(filter);
    const QByteArray sql = (QStringLiteral("SELECT enc_json FROM items ") + where.text
                            + QStringLiteral(" ORDER BY updated_at DESC LIMIT ? OFFSET ?"))
                               .toUtf8();
    Statement query(db, sql.constData());
    // The position runs on after the filter's arguments: with a type filter the limit is parameter
    // 2 and the offset 3, without one they are 1 and 2.
    int index = 1;
    for (qint64 argument : where.arguments)
        query.bind(index++, argument);
    query.bind(index++, qint64(limit));
    query.bind(index, qint64(offset));
    LocalItemPage page;
    // Callers ask for pages of at most a few hundred rows; growing the list item by item
    // would move every item already read each time it reallocates.
    page.items.reserve(limit);
    while (query.step()) {
        // Counts unreadable rows too, because OFFSET counts them. If 2 of 50 rows are damaged, the
        // page holds 48 items but the next one starts 50 rows further on; going by the number of
        // items would read two rows twice.
        ++page.rowsRead;
        if (auto item = openItem(keys, query.text(0)))
            page.items << std::move(*item);
    }
    return page;
}

// Adds one text per item in the same order, so equal indexes in both lists belong together.
void LocalVaultDb::addSearchTexts(LocalItemPage &page)
{
    page.searchTexts.reserve(page.items.size());
    for (const VaultItem &item : std::as_const(page.items))
        page.searchTexts.append(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
}

QList<VaultFolder> LocalVaultDb::readFolders(sqlite3 *db, const std::optional<LocalRecordKeys> &keys)
{
    // The query names no order, so callers cannot rely on the order of the folders.
    Statement query(db, "SELECT enc_json FROM folders");
    QList<VaultFolder> folders;
    while (query.step()) {
        const auto record = query.text(0);
        if (!keys || !record)
            continue;
        try {
            folders << localFolderFromJson(LocalCrypto::open(*keys, *record).toUtf8());
        } catch (...) {
            // A damaged folder record is left out and stays in the file untouched.
            qCWarning(lcLocalVault).noquote()
                << "folder record not readable:" << displayTextOf(std::current_exception());
        }
    }
    return folders;
}

int LocalVaultDb::countRows(sqlite3 *db, const char *sql)
{
    Statement query(db, sql);
    return query.step() ? int(query.integer(0)) : 0;
}

// Fills the index columns of rows not yet marked ready and returns how many it filled. The number
// is below the count of unready rows when some cannot be opened, and 0 while the vault is locked.
int LocalVaultDb::repopulateRows(sqlite3 *db, const std::optional<LocalRecordKeys> &keys)
{
    QList<std::pair<QString, VaultItem>> readable;
    {
        // This block ends the query before the update starts, so the table does not change under a
        // running read, and the decryption happens without holding the write lock.
        Statement query(db, "SELECT id, enc_json FROM items WHERE meta_ready = 0");
        while (query.step()) {
            const auto id = query.text(0);
            if (auto item = openItem(keys, query.text(1)); item && id)
                readable.append({*id, std::move(*item)});
        }
    }
    if (readable.isEmpty())
        return 0;
    inTransaction(db, [&] {
        // Names stay sealed: name_lower is left NULL and search runs in memory.
        Statement update(db, "UPDATE items SET type = ?, folder_id = ?, favorite = ?, name_lower = NULL, "
                             "meta_ready = 1 WHERE id = ?");
        for (const auto &[id, item] : readable) {
            update.bind(1, qint64(item.type)).bind(2, item.folderId).bind(3, qint64(item.favorite ? 1 : 0));
            update.bind(4, id).run();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            update.reset();
        }
    });
    return int(readable.size());
}

namespace {
const char kCountSql[] = "SELECT COUNT(*) AS c FROM items ";
const char kUnreadySql[] = "SELECT COUNT(*) AS c FROM items WHERE meta_ready = 0";
} // namespace

QCoro::Task<LocalItemPage> LocalVaultDb::readItemsPage(const LocalCrypto &crypto, int limit, int offset,
                                                       VaultItemFilter filter)
{
    // The crypto reference is used only here, before the first suspension. The job holds a copy of
    // the keys, so it does not depend on that object living on.
    auto read = [this, keys = crypto.keys(), limit, offset, filter] {
        LocalItemPage page = readPage(openedHandle(), keys, limit, offset, filter);
        // Built within the job, which keeps this work off the caller's thread.
        addSearchTexts(page);
        return page;
    };
    co_return co_await m_worker->run(read);
}

QCoro::Task<QList<VaultItem>> LocalVaultDb::loadItemsPage(const LocalCrypto &crypto, int limit, int offset,
                                                          VaultItemFilter filter)
{
    auto read = [this, keys = crypto.keys(), limit, offset, filter] {
        return readPage(openedHandle(), keys, limit, offset, filter).items;
    };
    co_return co_await m_worker->run(read);
}

// Opens every row without a limit, unlike the page readers, and leaves out those it cannot open.
QCoro::Task<QList<VaultItem>> LocalVaultDb::loadItems(const LocalCrypto &crypto)
{
    auto read = [this, keys = crypto.keys()] {
        Statement query(openedHandle(), "SELECT enc_json FROM items ORDER BY updated_at DESC");
        QList<VaultItem> items;
        while (query.step()) {
            if (auto item = openItem(keys, query.text(0)))
                items << std::move(*item);
        }
        return items;
    };
    co_return co_await m_worker->run(read);
}

// Counts rows, not readable items, so the number can exceed what a list shows.
QCoro::Task<int> LocalVaultDb::countItems()
{
    auto count = [this] { return countRows(openedHandle(), kCountSql); };
    co_return co_await m_worker->run(count);
}

// An empty table counts as ready, since it has no unready row.
QCoro::Task<bool> LocalVaultDb::isMetadataReady()
{
    auto ready = [this] { return countRows(openedHandle(), kUnreadySql) == 0; };
    co_return co_await m_worker->run(ready);
}

QCoro::Task<int> LocalVaultDb::repopulateMetadata(const LocalCrypto &crypto)
{
    auto repopulate = [this, keys = crypto.keys()] { return repopulateRows(openedHandle(), keys); };
    co_return co_await m_worker->run(repopulate);
}

// Everything an unlock needs is read in a single job, so no other job of this object can change
// the data between the folders, the count and the first page.
QCoro::Task<LocalVaultSnapshot> LocalVaultDb::readUnlockSnapshot(const LocalCrypto &crypto, int pageSize)
{
    auto read = [this, keys = crypto.keys(), pageSize] {
        sqlite3 *db = openedHandle();
        LocalVaultSnapshot snapshot;
        snapshot.folders = readFolders(db, keys);
        Statement flag(db, "SELECT value FROM vault_meta WHERE key = 'metadata_ready'");
        const bool knownReady = flag.step() && flag.text(0) == QStringLiteral("1");
        if (!knownReady) {
            // The flag is set only when nothing is left to fill. With 10 unready rows of which 1
            // is damaged, 9 are filled, 9 differs from 10, and the next unlock looks again.
            const int unready = countRows(db, kUnreadySql);
            // Rows that cannot be opened stay unready and are tried again at the next unlock.
            if (unready == 0 || repopulateRows(db, keys) == unready)
                exec(db, "INSERT OR REPLACE INTO vault_meta (key, value) VALUES ('metadata_ready', '1')");
        }
        snapshot.totalCount = countRows(db, kCountSql);
        snapshot.firstPage = readPage(db, keys, pageSize, 0, {});
        addSearchTexts(snapshot.firstPage);
        return snapshot;
    };
    co_return co_await m_worker->run(read);
}

QCoro::Task<> LocalVaultDb::upsertItem(VaultItem item, const LocalCrypto &crypto, QDateTime writtenAt)
{
    auto keys = requireKeys(crypto);
    auto write = [this, keys = std::move(keys), item, writtenAt] {
        // Sealing comes before the transaction, so the write lock is held just for the insert.
        const QString record = LocalCrypto::seal(keys, QString::fromUtf8(localItemToJson(item)));
        sqlite3 *db = openedHandle();
        // One transaction, so that a second writer of the file cannot take the same place.
        inTransaction(db, [&] {
            // The columns come from the item at hand, so the row is ready at once and a stored
            // metadata_ready flag stays true. An existing id is replaced and moves to the front
            // with its new time.
            Statement upsert(db, "INSERT OR REPLACE INTO items (id, enc_json, updated_at, type, folder_id, "
                                 "favorite, name_lower, meta_ready) VALUES (?, ?, ?, ?, ?, ?, NULL, 1)");
            upsert.bind(1, item.id).bind(2, record).bind(3, nextWriteText(db, writtenAt)).bind(4, qint64(item.type));
            upsert.bind(5, item.folderId).bind(6, qint64(item.favorite ? 1 : 0)).run();
        });
    };
    co_await m_worker->run(write);
}

// Stores all the items or none, and returns their search texts in the order of the list.
QCoro::Task<QStringList> LocalVaultDb::insertItems(QList<VaultItem> items, const LocalCrypto &crypto,
                                                   QDateTime writtenAt)
{
    auto keys = requireKeys(crypto);
    auto write = [this, keys = std::move(keys), items = std::move(items), writtenAt] {
        QStringList records;
        QStringList texts;
        records.reserve(items.size());
        texts.reserve(items.size());
        // Sealing and search texts are finished before the transaction begins, so a failure here
        // leaves the file untouched and a long import does not hold the lock meanwhile.
        for (const VaultItem &item : items) {
            records.append(LocalCrypto::seal(keys, QString::fromUtf8(localItemToJson(item))));
            texts.append(VaultSearch::searchTextOf(item, VaultSearchRules::localVault()));
        }
        sqlite3 *db = openedHandle();
        inTransaction(db, [&] {
            Statement upsert(db, "INSERT OR REPLACE INTO items (id, enc_json, updated_at, type, folder_id, "
                                 "favorite, name_lower, meta_ready) VALUES (?, ?, ?, ?, ?, ?, NULL, 1)");
            for (qsizetype i = 0; i < items.size(); ++i) {
                const VaultItem &item = items.at(i);
                // The newest time is looked up again for each row and sees the rows just inserted.
                // Three items written at 10:00:00 into an empty table get the fractions .000000,
                // .000001 and .000002, so the last of the list sorts first.
                upsert.bind(1, item.id).bind(2, records.at(i)).bind(3, nextWriteText(db, writtenAt));
                upsert.bind(4, qint64(item.type)).bind(5, item.folderId).bind(6, qint64(item.favorite ? 1 : 0)).run();
                upsert.reset();
            }
        });
        return texts;
    };
    co_return co_await m_worker->run(write);
}

QCoro::Task<> LocalVaultDb::deleteItem(QString id)
{
    // Needs no keys and so works on a locked vault as well; an id that is not there deletes
    // nothing and is no error.
    auto remove = [this, id] { Statement(openedHandle(), "DELETE FROM items WHERE id = ?").bind(1, id).run(); };
    co_await m_worker->run(remove);
}

QCoro::Task<QList<VaultFolder>> LocalVaultDb::loadFolders(const LocalCrypto &crypto)
{
    auto read = [this, keys = crypto.keys()] { return readFolders(openedHandle(), keys); };
    co_return co_await m_worker->run(read);
}

QCoro::Task<> LocalVaultDb::upsertFolder(VaultFolder folder, const LocalCrypto &crypto)
{
    auto keys = requireKeys(crypto);
    auto write = [this, keys = std::move(keys), folder] {
        const QString record = LocalCrypto::seal(keys, QString::fromUtf8(localFolderToJson(folder)));
        // A single statement is a transaction of its own in SQLite, so none is opened here.
        Statement(openedHandle(), "INSERT OR REPLACE INTO folders (id, enc_json) VALUES (?, ?)")
            .bind(1, folder.id)
            .bind(2, record)
            .run();
    };
    co_await m_worker->run(write);
}

// Runs after the jobs queued before it. It does not shut the object down: a later job opens the
// file again.
QCoro::Task<> LocalVaultDb::close()
{
    auto closeHandle = [this] { closeConnection(); };
    co_await m_worker->run(closeHandle);
}

QCoro::Task<> LocalVaultDb::closeAndReplace(std::function<void()> replace)
{
    auto job = [this, replace = std::move(replace)] {
        // Closing and replacing share one job, so no other job can reopen the old file in between.
        // If replace throws, the connection stays closed and the next job opens whatever then lies
        // at the path.
        closeConnection();
        replace();
    };
    co_await m_worker->run(std::move(job));
}

QCoro::Task<LocalVaultMeta> LocalVaultDb::readVaultMeta()
{
    auto read = [this] {
        LocalVaultMeta meta;
        // openedHandle() would create a missing file, and merely asking for the credentials must
        // not leave an empty vault behind.
        if (!m_db && !QFileInfo::exists(m_path))
            return meta;
        Statement query(openedHandle(), "SELECT key, value FROM vault_meta");
        QHash<QString, QString> values;
        while (query.step()) {
            if (const auto key = query.text(0), value = query.text(1); key && value)
                values.insert(*key, *value);
        }
        if (values.contains("salt"))
            meta.salt = values.value("salt");
        if (values.contains("verifier"))
            meta.verifier = values.value("verifier");
        // toInt() gives 0 for a missing or unreadable text, so these flags are what tells that
        // from a real number.
        bool okT = false, okM = false, okP = false;
        LocalKdfParams kdf{values.value("kdf_iterations").toInt(&okT), values.value("kdf_memory_kib").toInt(&okM),
                           values.value("kdf_parallelism").toInt(&okP)};
        // The cost is taken over as a whole or not at all: one missing number or another algorithm
        // name leaves meta.kdf as it was constructed.
        if (values.value("kdf_algorithm") == QLatin1String("argon2id") && okT && okM && okP)
            meta.kdf = kdf;
        return meta;
    };
    co_return co_await m_worker->run(read);
}

QCoro::Task<> LocalVaultDb::writeVaultMeta(QString salt, QString verifier, LocalKdfParams kdf)
{
    auto write = [this, salt, verifier, kdf] {
        sqlite3 *db = openedHandle();
        // The salt, the verifier and the cost belong together. Were a write cut off between them,
        // the file would pair a new salt with an old verifier and the right password would no
        // longer match.
        inTransaction(db, [&] {
            Statement put(db, "INSERT OR REPLACE INTO vault_meta (key, value) VALUES (?, ?)");
            const QList<std::pair<QString, QString>> values{
                {QStringLiteral("salt"), salt},
                {QStringLiteral("verifier"), verifier},
                {QStringLiteral("kdf_algorithm"), QStringLiteral("argon2id")},
                {QStringLiteral("kdf_iterations"), QString::number(kdf.iterations)},
                {QStringLiteral("kdf_memory_kib"), QString::number(kdf.memoryKib)},
                {QStringLiteral("kdf_parallelism"), QString::number(kdf.parallelism)},
            };
            for (const auto &[key, value] : values) {
                put.bind(1, key).bind(2, value).run();
                put.reset();
            }
        });
    };
    co_await m_worker->run(write);
}
