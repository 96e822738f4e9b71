/*
 * Shuts the offline store down, then wipes its databases, each step in its own try block, so that
 * a failed close is logged and the wipe is still attempted.
 */
#include "features/server_vault/data/offline_store_erasure.h"

#include "core/core_logging.h"
#include "core/errors.h"
#include "core/storage/database_files.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "core/storage/wipe_files.h"
#include "foundation/state/provider_container.h"

// `failed` is taken by value: the coroutine's frame keeps its own copy across both waits.
QCoro::Task<> deleteOfflineStoreFiles(ProviderContainer &container, std::function<void(const char *)> failed)
{
    try {
        auto closing = container.read(vaultCacheServiceProvider).shutDown();
        co_await closing;
    } catch (...) {
        // A store that was never set up has no handle open; its files still go below.
        qCDebug(lcVaultCache).noquote() << "close before erasure:" << displayTextOf(std::current_exception());
    }
    try {
        const QString cachePath = VaultCacheService::databasePath();
        const QString damagedPath = VaultCacheService::damagedCopyPath();
        const QString outboxPath = VaultCacheService::outboxPath();
        auto wiping = wipeFiles(sqliteDatabaseFiles(cachePath) + sqliteDatabaseFiles(damagedPath)
                                    + sqliteDatabaseFiles(outboxPath),
                                {cachePath, damagedPath, outboxPath});
        co_await wiping;
    } catch (...) {
        // The exception ends here: the caller learns of it through this label alone, and the
        // awaited task still returns normally.
        failed("sync cache wipe");
    }
}
