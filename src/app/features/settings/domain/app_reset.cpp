#include "features/settings/domain/app_reset.h"

#include "core/config/server_config_notifier.h"
#include "core/errors.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/devices/domain/device_data_eraser.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/settings/domain/settings_logging.h"
#include "features/standalone/domain/standalone_vault_notifier.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "features/tray/domain/tray_service.h"

#include <QPointer>

QCoro::Task<> resetApplication(ProviderContainer &container, bool standalone, TrayLabels trayLabels)
{
    QPointer<ProviderContainer> alive(&container);
    container.read(lockNotifierProvider.notifier).lock();
    container.read(standaloneVaultNotifierProvider.notifier).lock();
    // The tray follows a lock by itself only when the lock state changes; a vault that was
    // already locked would leave an older menu in place.
    container.read(trayServiceProvider).setLocked(trayLabels);

    QCoro::Task<bool> erasing = eraseDeviceData(container, lcSettings);
    const bool erased = co_await erasing;
    if (!alive)
        co_return;

    if (standalone)
        container.invalidate(vaultModeProvider);
    container.invalidate(serverConfigProvider);
    container.invalidate(authNotifierProvider);
    container.invalidate(cloudAuthStatusProvider);
    // The KeePass source keeps the opened database in memory.
    container.invalidate(keepassProviderInstanceProvider);
    container.invalidate(thirdPartyConnectionStatusProvider);
    if (!erased)
        throw CodedException(QStringLiteral("reset_incomplete"));
}
