#pragma once

#include <QStringList>

// The files that hold the local vault: the database, SQLite's companions beside it and the copy
// a restore keeps of the replaced database. Whatever erases the local vault deletes all of them.
QStringList standaloneVaultFiles(const QString &databasePath);

// The copy a restore keeps of the database it replaced.
QString standaloneVaultBackupPath(const QString &databasePath);

// The failure code of those files when SQLite names no more specific condition.
inline const QString kLocalVaultStorageFailure = QStringLiteral("local_vault_storage");
