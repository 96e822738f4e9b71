#include "shell/after_first_frame.h"

#include "core/config/server_config_notifier.h"
#include "core/errors.h"
#include "core/storage/secure_file_deleter.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/devices/domain/devices_logging.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "features/standalone/data/standalone_vault_db.h"
#include "features/standalone/data/standalone_vault_files.h"
#include "features/standalone/domain/standalone_logging.h"
#include "features/standalone/domain/vault_mode_provider.h"
#include "foundation/state/state.h"
#include "shell/app_logging.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace {

QCoro::Task<> evictFaviconCache()
{
    FaviconCacheService service;
    try {
        auto evicting = service.evictExpired();
        co_await evicting;
    } catch (const std::exception &e) {
        qCWarning(lcFaviconCache).noquote() << "eviction failed:" << displayTextOf(e);
    }
}

// A copy written to lately may belong to a backup that a second running instance is making.
constexpr std::chrono::hours kCopyInUseWithin{1};

QCoro::Task<> wipeLeftoverVaultCopies()
{
    const QDateTime inUseSince = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(kCopyInUseWithin).count());
    const QStringList copies = standaloneVaultLeftoverCopies(StandaloneVaultDb::defaultPath());
    for (const QString &copy : copies) {
        if (QFileInfo(copy).lastModified() >= inUseSince)
            continue;
        // Three passes, as reset and wipe delete whole copies of the vault.
        auto wiping = SecureFileDeleter::removeFile(copy, 3);
        if (!co_await wiping)
            qCWarning(lcStandalone).noquote() << "left vault copy not deleted:" << QFileInfo(copy).fileName();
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
    return {[] { evictFaviconCache(); }, [] { SecureFileDeleter::cleanTempDir(); }, [] { wipeLeftoverVaultCopies(); }};
}

void runAfterFirstFrame(ProviderContainer &container, const AfterFirstFrameDuties &duties)
{
    container.read(onboardingDoneProvider);
    container.read(vaultModeProvider);
    if (duties.evictFavicons)
        duties.evictFavicons();
    if (duties.cleanTempDir)
        duties.cleanTempDir();
    if (duties.wipeVaultCopies)
        duties.wipeVaultCopies();
    QPointer<ProviderContainer> target(&container);
    checkRemoteWipe(target);
}
