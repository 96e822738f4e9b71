#include "features/server_vault/data/offline_store/vault_cache_sql.h"

#include <QDateTime>

#include <sqlite3.h>

// The files' own record of when a row was written, read back for no decision; written inside the
// store's jobs on its worker thread, where the application's clock (UI thread only) is not read.
QString cacheLocalNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

sqlite3 *openCacheHandle(const QString &path)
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

UnflushedCommits::UnflushedCommits(sqlite3 *db, const char *schema) : m_db(db), m_schema(schema)
{
    const QByteArray sql = "PRAGMA \"" + m_schema + "\".synchronous = NORMAL";
    sqliteExec(m_db, sql.constData(), kCacheStorageFailure);
}

UnflushedCommits::~UnflushedCommits()
{
    const QByteArray sql = "PRAGMA \"" + m_schema + "\".synchronous = FULL";
    sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
}

void flushLog(sqlite3 *db)
{
    sqlite3_file *log = nullptr;
    // No log open: nothing was committed into one since the file was last closed, which flushes.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
        return;
    if (const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
        throwSqliteFailure(db, rc, "flush", kCacheStorageFailure);
}
