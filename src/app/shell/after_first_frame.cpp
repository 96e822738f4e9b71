/*
 * Runs the start-up work that can wait until the window is visible. Two providers are read to get
 * them going, then the given duties are started in order, and last comes the remote-wipe check,
 * which first waits for the server configuration. The coroutines here are started without being
 * awaited, so they catch and log errors themselves.
 */
#include "shell/after_first_frame.h"

#include "core/config/server_config_notifier.h"
#include "core/errors.h"
#include "core/storage/secure_file_deleter.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/devices/domain/devices_logging.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/data/local_vault_erasure.h"
#include "features/local_vault/domain/local_vault_logging.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "foundation/state/state.h"
#include "platform/preferences/preferences_store.h"
#include "shell/app_logging.h"

#include <QPointer>

namespace {

QCoro::Task<> evictFaviconCache()
{
    // A local of the coroutine, so the service lives until the awaited eviction has finished.
    FaviconCacheService service;
    try {
        auto evicting = service.evictExpired();
        co_await evicting;
    } catch (const std::exception &e) {
        qCWarning(lcFaviconCache).noquote() << "eviction failed:" << displayTextOf(e);
    }
}

// The check asks the server named by the configuration, so it waits until that has been read:
// started earlier it could only ever find no server and thus no wipe.
QCoro::Task<> checkRemoteWipe(QPointer<ProviderContainer> container)
{
    if (!container)
        co_return;
    try {
        auto config = container->future(serverConfigProvider);
        co_await config;
    } catch (...) {
        // Without a configuration the gate finds no server; it still runs and says so itself.
    }
    // The wait may have outlasted the container, so it is checked again before the gate is read
    // from it.
    if (!container)
        co_return;
    try {
        RemoteWipeGate &gate = container->read(remoteWipeGateProvider);
        auto checking = gate.checkAndExecute();
        co_await checking;
    } catch (const std::exception &e) {
        qCWarning(lcRemoteWipeGate).noquote() << "unexpected error:" << displayTextOf(e);
    }
}

} // namespace

AfterFirstFrameDuties defaultAfterFirstFrameDuties()
{
    return {[] { evictFaviconCache(); }, [] { SecureFileDeleter::cleanTempDir(); },
            [] {
                // If the store cannot be opened the pointer stays empty, and the wipe is still
                // started with the default vault path.
                std::shared_ptr<PreferencesStore> preferences;
                try {
                    preferences = std::make_shared<PreferencesStore>();
                } catch (const std::exception &e) {
                    qCWarning(lcLocalVault).noquote() << "backup copies not looked for:" << displayTextOf(e);
                }
                wipeLeftoverVaultCopies(LocalVaultDb::defaultPath(), preferences);
            }};
}

void runAfterFirstFrame(ProviderContainer &container, const AfterFirstFrameDuties &duties)
{
    // The returned values are ignored; the reads are there to start the two providers.
    container.read(onboardingDoneProvider);
    container.read(vaultModeProvider);
    // An empty function is skipped, so a caller can leave out single duties.
    if (duties.evictFavicons)
        duties.evictFavicons();
    if (duties.cleanTempDir)
        duties.cleanTempDir();
    if (duties.wipeVaultCopies)
        duties.wipeVaultCopies();
    // The check goes on after this function returns, so it gets a weak pointer and not the
    // reference.
    QPointer<ProviderContainer> target(&container);
    checkRemoteWipe(target);
}
