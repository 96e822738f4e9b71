/*
 * Supplies the time stamp and the opened SQLite connection that the offline store's files share.
 */
#include "core/storage/vault_cache_sql.h"

#include <QDateTime>

#include <sqlite3.h>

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
        // The text is copied before the close because it belongs to the handle, which SQLite sets
        // even on most failed opens and leaves null when memory runs out.
        const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        sqlite3_close_v2(handle);
        throwSqliteFailure(nullptr, rc, "open", QStringLiteral("cache_unreadable"),
                           message + QStringLiteral(" in ") + path);
    }
    sqlite3_busy_timeout(handle, 5000);
    return handle;
}
