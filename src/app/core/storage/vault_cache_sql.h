#pragma once

#include "core/storage/sqlite_statement.h"

#include <QString>

struct sqlite3;

// What the offline store's files (the item rows, the outbox, the service that owns them) share
// of SQL: one failure code for their files, as the app's others have, and one form of time stamp.

inline const QString kCacheStorageFailure = QStringLiteral("cache_storage");

class CacheStatement : public SqliteStatement
{
public:
    CacheStatement(sqlite3 *db, const char *sql) : SqliteStatement(db, sql, kCacheStorageFailure) {}
};

// Local time with milliseconds and no zone, the form the store's time columns keep.
QString cacheLocalNow();

// Opens one of the store's files, creating it, and waits up to five seconds for another
// connection's lock instead of failing at once.
sqlite3 *openCacheHandle(const QString &path);
