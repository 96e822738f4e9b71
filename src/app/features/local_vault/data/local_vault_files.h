#pragma once

#include <QStringList>

class PreferencesStore;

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

// A backup writes its copy beside the file the user chose, in a folder no clean-up lists: each
// such copy is recorded in the preferences while it is written, so that the copy of a process
// that ended meanwhile is found at the next start or reset. Recording may fail with the
// preferences store's error.
void rememberBackupCopy(PreferencesStore &preferences, const QString &copy);
void forgetBackupCopy(PreferencesStore &preferences, const QString &copy);
// The recorded copies, each named as standaloneVaultCopyPath() names them; anything else recorded
// is left alone.
QStringList rememberedBackupCopies(const PreferencesStore &preferences);

// The failure code of those files when SQLite names no more specific condition.
inline const QString kLocalVaultStorageFailure = QStringLiteral("local_vault_storage");
