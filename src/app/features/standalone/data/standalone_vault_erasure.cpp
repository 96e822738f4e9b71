/*
 * Carries out the local vault's part of erasing the device: dropping the keys, then closing the
 * database and wiping its files. Exceptions are caught and passed to `failed` under a step name,
 * so one failed step does not stop the next.
 */
#include "features/standalone/data/standalone_vault_erasure.h"

#include "core/storage/wipe_files.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/data/standalone_vault_files.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "foundation/state/provider_container.h"

void lockLocalVaultForErasure(ProviderContainer &container, const std::function<void(const char *)> &failed)
{
    try {
        container.read(standaloneVaultNotifierProvider.notifier).lock();
    } catch (...) {
        failed("clearKeys");
    }
}

// The container outlives the task: it lives as long as the application.
QCoro::Task<> deleteLocalVaultFiles(ProviderContainer &container, std::function<void(const char *)> failed)
{
    // The default path stands in when the provider itself throws; if only the close fails, the
    // real path is already set.
    QString localPath = StandaloneVaultDb::defaultPath();
    try {
        StandaloneVaultDb &db = container.read(standaloneVaultDbProvider);
        localPath = db.dbPath();
        auto closing = db.close();
        co_await closing;
    } catch (...) {
        failed("vault DB close");
    }
    // A separate try, so the files are wiped even when closing failed.
    try {
        auto wiping = wipeFiles(standaloneVaultFiles(localPath),
                                QStringList{localPath, standaloneVaultBackupPath(localPath)}
                                    + standaloneVaultLeftoverCopies(localPath));
        co_await wiping;
    } catch (...) {
        failed("vault DB wipe");
    }
}
