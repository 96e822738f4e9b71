#include "shell/app_reset_wiring.h"

#include "core/config/server_config_notifier.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/import/domain/third_party_vault_service.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/local_vault/domain/vault_mode_provider.h"
#include "features/settings/domain/app_reset_steps.h"
#include "features/tray/domain/tray_service.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"

namespace {

std::shared_ptr<AppResetSteps> makeAppResetSteps(Ref &)
{
    auto steps = std::make_shared<AppResetSteps>();
    steps->lockFirst = {
        [](ProviderContainer &container, const TrayLabels &) { container.read(vaultStoreProvider).lock(); },
        // A switch from the local vault to the server leaves the local vault open behind the
        // server's: it locks too.
        [](ProviderContainer &container, const TrayLabels &) {
            container.read(localVaultNotifierProvider.notifier).lock();
        },
        // The tray follows a lock by itself only when the lock state changes; a vault that was
        // already locked would leave an older menu in place.
        [](ProviderContainer &container, const TrayLabels &labels) {
            container.read(trayServiceProvider).setLocked(labels);
        },
    };
    steps->readAgain = {
        // A local vault, whose files are gone, reads the mode again and the mode choice follows;
        // the server mode stays (the server setup follows).
        [](ProviderContainer &container, bool standalone) {
            if (standalone)
                container.invalidate(vaultModeProvider);
        },
        [](ProviderContainer &container, bool) { container.invalidate(serverConfigProvider); },
        [](ProviderContainer &container, bool) { container.invalidate(authNotifierProvider); },
        [](ProviderContainer &container, bool) { container.invalidate(cloudAuthStatusProvider); },
        // The KeePass source keeps the opened database in memory.
        [](ProviderContainer &container, bool) { container.invalidate(keepassProviderInstanceProvider); },
        [](ProviderContainer &container, bool) { container.invalidate(thirdPartyConnectionStatusProvider); },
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
