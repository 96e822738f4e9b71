#pragma once

#include <QString>
#include <QStringList>

// An SQLite database file and the companions SQLite keeps beside it, the database first.
inline QStringList sqliteDatabaseFiles(const QString &databasePath)
{
    QStringList files{databasePath};
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        files.append(databasePath + QLatin1String(suffix));
    return files;
}
