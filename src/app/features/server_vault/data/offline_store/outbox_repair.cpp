#include "features/server_vault/data/offline_store/outbox_repair.h"

#include "core/core_logging.h"
#include "core/errors.h"
#include "core/storage/database_files.h"
#include "core/storage/secure_file_deleter.h"
#include "features/server_vault/data/offline_store/vault_cache_sql.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

const QString kCorrupt = QStringLiteral("storage_corrupt");

QString freshPath(const QString &path)
{
    return path + QStringLiteral(".new");
}

QString damagedPath(const QString &path)
{
    return path + QStringLiteral(".damaged");
}

// The whole copy with three passes, SQLite's side files with one, as every other wipe of a store.
void wipeDatabase(const QString &databasePath)
{
    const QStringList files = sqliteDatabaseFiles(databasePath);
    for (const QString &file : files) {
        if (QFileInfo::exists(file) && !SecureFileDeleter::removeFileNow(file, file == databasePath ? 3 : 1))
            throw DetailedException(kCacheStorageFailure, QStringLiteral("cannot remove %1").arg(file));
    }
}

QStringList tablesOf(sqlite3 *handle, const char *schema)
{
    QStringList tables;
    const QByteArray sql = QByteArray("SELECT name FROM \"") + schema
                           + "\".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'";
    CacheStatement select(handle, sql.constData());
    while (select.step())
        tables.append(select.text(0));
    return tables;
}

QStringList columnsOf(sqlite3 *handle, const char *schema, const QString &table)
{
    QStringList columns;
    const QByteArray sql = QByteArray("PRAGMA \"") + schema + "\".table_info(\"" + table.toUtf8() + "\")";
    CacheStatement info(handle, sql.constData());
    while (info.step())
        columns.append(info.text(1));
    return columns;
}

QByteArray quoted(const QStringList &names)
{
    QByteArray list;
    for (const QString &name : names)
        list += (list.isEmpty() ? "\"" : ", \"") + name.toUtf8() + '"';
    return list;
}

// Steps through every row of the statement, reading each column whole (the pages a long value
// continues on included); throws at the first row that does not read.
void readEveryRow(sqlite3 *handle, const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            sqlite3_column_blob(statement, column);
            sqlite3_column_bytes(statement, column);
        }
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throwSqliteFailure(handle, sqlite3_extended_errcode(handle), "read", kCacheStorageFailure);
}

qint64 userVersion(sqlite3 *handle, const char *schema)
{
    const QByteArray sql = QByteArray("PRAGMA \"") + schema + "\".user_version";
    CacheStatement version(handle, sql.constData());
    return version.step() ? version.integer(0) : 0;
}

// The row ids of a damaged table that still read: from the start up to the first damaged page,
// then from the end back down to it.
QList<qint64> readableRowIds(sqlite3 *handle, const QString &table)
{
    std::set<qint64> ids;
    const QByteArray name = table.toUtf8();
    const auto collect = [&](const QByteArray &sql, std::optional<qint64> after) {
        try {
            CacheStatement select(handle, sql.constData());
            if (after)
                select.bind(1, *after);
            while (select.step())
                ids.insert(select.integer(0));
        } catch (const std::exception &e) {
            qCWarning(lcVaultCache).noquote() << "damaged outbox: reading" << table << "stopped:" << displayTextOf(e);
        }
    };
    // Every column asked for: the rows come from the table itself, not from an index beside it.
    collect("SELECT rowid, * FROM damaged.\"" + name + "\" ORDER BY rowid ASC", std::nullopt);
    const qint64 last = ids.empty() ? std::numeric_limits<qint64>::min() : *ids.rbegin();
    collect("SELECT rowid, * FROM damaged.\"" + name + "\" WHERE rowid > ?1 ORDER BY rowid DESC", last);
    return QList<qint64>(ids.cbegin(), ids.cend());
}

} // namespace

void checkOutboxFile(sqlite3 *handle)
{
    QStringList problems;
    {
        CacheStatement check(handle, "PRAGMA quick_check");
        while (check.step()) {
            if (check.text(0) != QLatin1String("ok"))
                problems.append(check.text(0));
        }
    }
    if (!problems.isEmpty())
        throw DetailedException(kCorrupt, QStringLiteral("quick check: ") + problems.join(QStringLiteral("; ")));
    // The quick check reads the pages; a record on a sound page can still fail to decode.
    for (const QString &table : tablesOf(handle, "main"))
        readEveryRow(handle, "SELECT * FROM \"" + table.toUtf8() + '"');
}

OutboxReplacement carryReadableEntries(const QString &path, const std::function<void(sqlite3 *)> &setUp)
{
    OutboxReplacement replacement{freshPath(path), {}};
    wipeDatabase(replacement.path);
    sqlite3 *fresh = openCacheHandle(replacement.path);
    try {
        setUp(fresh);
        // Each row is copied in a transaction of its own: damage met inside a transaction fails
        // every later read of the damaged file until it ends. Flushed once, at the end.
        sqliteExec(fresh, "PRAGMA main.synchronous = OFF", kCacheStorageFailure);
        QStringList tables;
        try {
            CacheStatement attaching(fresh, "ATTACH DATABASE ?1 AS damaged");
            attaching.bind(1, path).run();
            tables = tablesOf(fresh, "damaged");
        } catch (const std::exception &e) {
            qCWarning(lcVaultCache).noquote() << "damaged outbox: no table can be read:" << displayTextOf(e);
        }
        const bool attached = sqlite3_db_filename(fresh, "damaged") != nullptr;
        // Whether the queue of the form before the outbox was already taken over, as far as known.
        qint64 version = 0;
        if (attached) {
            try {
                version = userVersion(fresh, "damaged");
            } catch (const std::exception &e) {
                qCWarning(lcVaultCache).noquote() << "damaged outbox: version unread:" << displayTextOf(e);
            }
        }
        for (const QString &table : std::as_const(tables)) {
            // The new file's own token stays: marks naming the damaged file's tell what it lost.
            if (table == QLatin1String("outbox_file"))
                continue;
            const QStringList here = columnsOf(fresh, "main", table);
            QStringList shared;
            for (const QString &column : columnsOf(fresh, "damaged", table))
                if (here.contains(column))
                    shared.append(column);
            if (shared.isEmpty())
                continue;
            const QByteArray columns = quoted(shared);
            const QByteArray name = table.toUtf8();
            const QByteArray copy = "INSERT OR IGNORE INTO main.\"" + name + "\" (" + columns + ") SELECT " + columns
                                    + " FROM damaged.\"" + name + "\" WHERE rowid = ?1";
            const bool entries = table == QLatin1String("outbox");
            for (const qint64 id : readableRowIds(fresh, table)) {
                try {
                    CacheStatement copying(fresh, copy.constData());
                    copying.bind(1, id).run();
                    if (entries && sqlite3_changes(fresh) > 0) {
                        CacheStatement carried(fresh, "SELECT owner, cipher_id FROM main.outbox WHERE rowid = ?1");
                        if (carried.bind(1, id).step())
                            replacement.carried.append({carried.text(0), carried.text(1)});
                    }
                } catch (const std::exception &e) {
                    qCWarning(lcVaultCache).noquote()
                        << "damaged outbox: a row of" << table << "is lost:" << displayTextOf(e);
                }
            }
        }
        if (attached)
            sqliteExec(fresh, "DETACH DATABASE damaged", kCacheStorageFailure);
        // One last commit with a full flush puts every page copied on disk.
        sqliteExec(fresh, "PRAGMA main.synchronous = FULL", kCacheStorageFailure);
        sqliteExec(fresh, "BEGIN IMMEDIATE", kCacheStorageFailure);
        try {
            const QByteArray sql = "PRAGMA main.user_version = "
                                   + QByteArray::number(std::max(version, userVersion(fresh, "main")));
            sqliteExec(fresh, sql.constData(), kCacheStorageFailure);
            sqliteExec(fresh, "COMMIT", kCacheStorageFailure);
        } catch (...) {
            sqlite3_exec(fresh, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        sqlite3_close_v2(fresh);
        throw;
    }
    sqlite3_close_v2(fresh);
    return replacement;
}

void putInPlace(const OutboxReplacement &replacement, const QString &path)
{
    const QByteArray from = QFile::encodeName(replacement.path);
    const QByteArray to = QFile::encodeName(path);
    // The damaged file's journal would otherwise be played back into the new file.
    for (const QString &side : sqliteDatabaseFiles(path).mid(1)) {
        if (QFileInfo::exists(side) && !SecureFileDeleter::removeFileNow(side))
            throw DetailedException(kCacheStorageFailure, QStringLiteral("cannot remove %1").arg(side));
    }
    // A second name keeps the damaged file reachable for its wipe once the new one holds its
    // place; the outbox's own name never stands empty meanwhile.
    const QString aside = damagedPath(path);
    wipeDatabase(aside);
    const bool linked = ::link(to.constData(), QFile::encodeName(aside).constData()) == 0;
    if (std::rename(from.constData(), to.constData()) != 0)
        throw DetailedException(kCacheStorageFailure, QStringLiteral("cannot put the new outbox in place"));
    if (linked)
        wipeDatabase(aside);
    else
        qCWarning(lcVaultCache) << "damaged outbox replaced without a wipe: no second name could be made for it";
}

void wipeOutboxLeftovers(const QString &path)
{
    wipeDatabase(freshPath(path));
    wipeDatabase(damagedPath(path));
    // Side files of an outbox deleted from outside: a new file must not start from them.
    if (!QFileInfo::exists(path)) {
        for (const QString &side : sqliteDatabaseFiles(path).mid(1)) {
            if (QFileInfo::exists(side))
                SecureFileDeleter::removeFileNow(side);
        }
    }
}
