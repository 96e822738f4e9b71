#include "features/settings/domain/app_reset.h"

#include "core/config/server_config_notifier.h"
#include "core/storage/secure_storage_service.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/data/standalone_vault_files.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "features/tray/domain/tray_service.h"

QCoro::Task<> resetApplication(ProviderContainer &container, bool standalone, TrayLabels trayLabels)
{
    container.read(lockNotifierProvider.notifier).lock();
    container.read(standaloneVaultNotifierProvider.notifier).lock();
    // The tray follows a lock by itself only when the lock state changes; a vault that was
    // already locked would leave an older menu in place.
    container.read(trayServiceProvider).setLocked(trayLabels);

    SecureStorageService &storage = container.read(secureStorageProvider);
    QCoro::Task<> deleting = storage.deleteAll();
    co_await deleting;

    if (standalone) {
        QCoro::Task<int> wiping = deleteStandaloneVaultFiles(container.read(standaloneVaultDbProvider));
        co_await wiping;
        container.invalidate(vaultModeProvider);
    }
    container.invalidate(serverConfigProvider);
    container.invalidate(authNotifierProvider);
}
