#pragma once

#include <QStringList>

// The files that hold the local vault: the database, SQLite's companions beside it, the copy a
// restore keeps of the replaced database, and whole copies that interrupted backups and restores
// left beside it. Whatever erases the local vault deletes all of them.
QStringList standaloneVaultFiles(const QString &databasePath);

// The copy a restore keeps of the database it replaced.
QString standaloneVaultBackupPath(const QString &databasePath);

// A new name beside `path` (".<name>.<random>.tmp") for a whole copy of a vault that a backup,
// an upload or a restore writes and then renames into place or removes. A process that ends
// meanwhile leaves the copy behind.
QString standaloneVaultCopyPath(const QString &path);

// The copies of that kind found beside the database, its own and those of its copies, with the
// files SQLite keeps beside such a copy while it writes it.
QStringList standaloneVaultLeftoverCopies(const QString &databasePath);

// The failure code of those files when SQLite names no more specific condition.
inline const QString kLocalVaultStorageFailure = QStringLiteral("local_vault_storage");
