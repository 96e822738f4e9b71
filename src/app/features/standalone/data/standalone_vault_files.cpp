#include "features/standalone/data/standalone_vault_files.h"

#include "core/storage/database_files.h"

QStringList standaloneVaultFiles(const QString &databasePath)
{
    return sqliteDatabaseFiles(databasePath) << standaloneVaultBackupPath(databasePath);
}

QString standaloneVaultBackupPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".bak");
}
