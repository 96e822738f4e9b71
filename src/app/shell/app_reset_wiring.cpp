#include "shell/app_reset_wiring.h"

#include "core/config/server_config_notifier.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/settings/domain/app_reset_steps.h"
#include "features/tray/domain/tray_service.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "foundation/state/provider_container.h"

namespace {

std::shared_ptr<AppResetSteps> makeAppResetSteps(Ref &)
{
    auto steps = std::make_shared<AppResetSteps>();
    steps->lockFirst = {
        // The vault in use, through its session: a change of mode locked the one it left.
        [](ProviderContainer &container, const TrayLabels &) { container.read(vaultStoreProvider).lock(); },
        // The tray follows a lock by itself only when the lock state changes; a vault that was
        // already locked would leave an older menu in place.
        [](ProviderContainer &container, const TrayLabels &labels) {
            container.read(trayServiceProvider).setLocked(labels);
        },
    };
    steps->readAgain = {
        readVaultModeAfterErasure,
        [](ProviderContainer &container) { container.invalidate(serverConfigProvider); },
        [](ProviderContainer &container) { container.invalidate(authNotifierProvider); },
        [](ProviderContainer &container) { container.invalidate(cloudAuthStatusProvider); },
        // The KeePass source keeps the opened database in memory.
        [](ProviderContainer &container) { container.invalidate(keepassProviderInstanceProvider); },
        [](ProviderContainer &container) { container.invalidate(thirdPartyConnectionStatusProvider); },
    };
    return steps;
}

} // namespace

std::vector<Override> appResetWiring()
{
    return {
        appResetStepsProvider.overrideWith(makeAppResetSteps),
    };
}
