#include "features/local_vault/data/local_vault_erasure.h"

#include "core/coded_failures.h"
#include "core/errors.h"
#include "core/storage/database_files.h"
#include "core/storage/secure_file_deleter.h"
#include "core/storage/wipe_files.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/local_vault/domain/local_vault_logging.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"
#include "platform/preferences/preferences_store_provider.h"

#include <QFileInfo>

namespace {

// Wipes the recorded backup copies with SQLite's files beside them, then forgets each that is
// gone. Answers the copies left. The preferences outlive the task: the container's store lives as
// long as the application, and the start-up clean-up holds its own for the whole run.
QCoro::Task<QStringList> wipeBackupCopies(PreferencesStore &preferences, QStringList copies)
{
    QStringList left;
    for (const QString &copy : copies) {
        bool removed = true;
        for (const QString &file : sqliteDatabaseFiles(copy)) {
            auto wiping = SecureFileDeleter::removeFile(file, file == copy ? 3 : 1);
            removed = co_await wiping && removed;
        }
        if (!removed) {
            left << QFileInfo(copy).fileName();
            continue;
        }
        try {
            forgetBackupCopy(preferences, copy);
        } catch (const std::exception &e) {
            qCWarning(lcLocalVault).noquote() << "backup copy record kept:" << displayTextOf(e);
        }
    }
    co_return left;
}

} // namespace

void lockVaultForErasure(ProviderContainer &container, const std::function<void(const char *)> &failed)
{
    try {
        container.read(vaultStoreProvider).lock();
    } catch (...) {
        failed("clearKeys");
    }
    // An erasure drops every key this process holds, whichever vault is in use: a local vault
    // opened before a mode switch locked the outgoing one may still be open behind it. Tried
    // apart, so that one failing lock leaves the other vault's keys to go.
    try {
        container.read(localVaultNotifierProvider.notifier).lock();
    } catch (...) {
        failed("clearKeys");
    }
}

// The container outlives the task: it lives as long as the application.
QCoro::Task<> deleteLocalVaultFiles(ProviderContainer &container, std::function<void(const char *)> failed)
{
    QString localPath = LocalVaultDb::defaultPath();
    try {
        LocalVaultDb &db = container.read(localVaultDbProvider);
        localPath = db.dbPath();
        auto closing = db.close();
        co_await closing;
    } catch (...) {
        failed("vault DB close");
    }
    try {
        auto wiping = wipeFiles(standaloneVaultFiles(localPath),
                                QStringList{localPath, standaloneVaultBackupPath(localPath)}
                                    + standaloneVaultLeftoverCopies(localPath));
        co_await wiping;
    } catch (...) {
        failed("vault DB wipe");
    }
    try {
        PreferencesStore &preferences = container.read(preferencesStoreProvider);
        auto wiping = wipeBackupCopies(preferences, rememberedBackupCopies(preferences));
        if (const QStringList left = co_await wiping; !left.isEmpty())
            throw DetailedException(QStringLiteral("wipe_incomplete"),
                                    QStringLiteral("not deleted: ") + left.join(QStringLiteral(", ")));
    } catch (...) {
        failed("backup copies wipe");
    }
}

QCoro::Task<> wipeLeftoverVaultCopies(QString databasePath, std::shared_ptr<PreferencesStore> preferences)
{
    // Both lists are taken before the first wait: a backup, upload or restore this run starts
    // meanwhile writes a copy of a new name, which neither holds.
    const QStringList copies = standaloneVaultLeftoverCopies(databasePath);
    const QStringList backups = preferences ? rememberedBackupCopies(*preferences) : QStringList();
    for (const QString &copy : copies) {
        // Three passes, as reset and wipe delete whole copies of the vault.
        auto wiping = SecureFileDeleter::removeFile(copy, 3);
        if (!co_await wiping)
            qCWarning(lcLocalVault).noquote() << "left vault copy not deleted:" << QFileInfo(copy).fileName();
    }
    if (!preferences)
        co_return;
    auto wiping = wipeBackupCopies(*preferences, backups);
    for (const QString &copy : co_await wiping)
        qCWarning(lcLocalVault).noquote() << "left backup copy not deleted:" << copy;
}
