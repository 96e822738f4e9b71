#pragma once

#include "features/server_vault/data/offline_store/vault_cache_service.h"

#include <QProcess>
#include <QString>

// Runs the sqlite3 tool on a file (the offline store's cache file unless told), as another
// process reaches it; its standard output, trimmed.
inline QString sqlite(const QString &sql, const QString &path = VaultCacheService::databasePath())
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
