#pragma once

#include "core/storage/sqlite_statement.h"

#include <QByteArray>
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

// The store's files keep a write-ahead log whose commits are flushed to disk before they are
// reported. Commits made while this lives are not: they wait in the log, in their order, for the
// file's next flushed commit or flushLog, and a power cut before that takes them, never one
// made before them. For writes whose loss a later step puts right, or that a flush covers before
// anyone is told of them: each flush is a wait for the disk.
class UnflushedCommits
{
public:
    explicit UnflushedCommits(sqlite3 *db, const char *schema = "main");
    ~UnflushedCommits();
    UnflushedCommits(const UnflushedCommits &) = delete;
    UnflushedCommits &operator=(const UnflushedCommits &) = delete;

private:
    sqlite3 *m_db;
    QByteArray m_schema;
};

// Flushes the file's log: every commit made before outlives a power cut.
void flushLog(sqlite3 *db);
