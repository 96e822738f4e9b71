#pragma once

#include "features/local_vault/data/local_backup_dialogs.h"
#include "features/local_vault/data/local_vault_db.h"
#include "foundation/state/provider.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store_provider.h"

#include <QCoroTask>

// Backs the local vault database up to a file the user chooses and restores it from one.
// A backup is a consistent copy taken through SQLite even while the vault is open; it carries
// the vault's salt, verifier and key-derivation record, so it opens with its password alone.
// A restore replaces the database only with a file that passed its checks, keeping the
// previous file beside it as "<name>.bak". A backup's copy beside the chosen file is recorded in
// the preferences while it is written (rememberBackupCopy), so that a process ended meanwhile
// does not leave it there for good.
class LocalBackupService
{
public:
    LocalBackupService(LocalVaultDb &db, LocalBackupDialogs &dialogs, WorkerRunner &workers,
                       PreferencesStore &preferences);

    // Answers the chosen path. Fails with "local_vault_not_found", "backup_cancelled",
    // "backup_target_is_vault" when the chosen file is the vault itself, or the error of the copy.
    QCoro::Task<QString> backup();
    // Fails with "restore_cancelled", "restore_invalid_file" when the file is not a local vault
    // this version can open, "file_unreadable" when it cannot be read, "restore_storage_full" or
    // "restore_storage_read_only" when this disk refuses the copy (nothing is changed in each of
    // these cases), or the error of the file system.
    QCoro::Task<> restore();

    // For backups that leave the device (cloud storage): a consistent copy of the vault in a new
    // file beside it, readable by this user only. Answers its path; the caller removes the file
    // when done. Fails with "local_vault_not_found" or the error of the copy.
    QCoro::Task<QString> snapshotForUpload();
    // A new path beside the vault where a downloaded backup can be written before restoring it;
    // nothing is created there.
    QString downloadTargetPath() const;
    // Replaces the vault with the backup at `source` (e.g. a downloaded one) through the same
    // checks and atomic replacement as restore(); `source` itself is left in place. Fails as
    // restore() does after its dialog.
    QCoro::Task<> restoreFromFile(QString source);

    // The checks a file must pass before it may replace the database; throws
    // "restore_invalid_file".
    static void checkVaultFile(const QString &path);

private:
    LocalVaultDb &m_db;
    LocalBackupDialogs &m_dialogs;
    WorkerRunner &m_workers;
    PreferencesStore &m_preferences;
};

inline const Provider<LocalBackupService> localBackupServiceProvider{[](Ref &ref) {
    return std::make_shared<LocalBackupService>(ref.read(localVaultDbProvider), ref.read(localBackupDialogsProvider),
                                                ref.read(workerRunnerProvider), ref.read(preferencesStoreProvider));
}};
