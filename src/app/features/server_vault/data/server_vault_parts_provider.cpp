#include "features/server_vault/data/server_vault_parts_provider.h"

#include "core/config/server_config_notifier.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <QPointer>

namespace {

// Every sync's answer is read on the same thread, which finds the memory the last answer used.
const Provider<WorkerRunner> syncAnswerWorkerProvider{
    [](Ref &) -> std::shared_ptr<WorkerRunner> { return std::make_shared<DedicatedThreadWorkerRunner>(); }};

} // namespace

std::shared_ptr<ServerVaultParts> makeServerVaultParts(Ref &ref)
{
    QPointer<ProviderContainer> container(&ref.container());
    // The configuration of the moment: a change of server applies to the next request.
    auto config = [container]() -> std::optional<ServerConfig> {
        if (!container)
            return std::nullopt;
        return container->read(serverConfigProvider).valueOrNull();
    };
    return sharedPartsOf(
        std::make_shared<ServerVault>(config, ref.read(secureStorageProvider), ref.read(vaultCryptoServiceProvider),
                                      ref.read(vaultCacheServiceProvider), ref.read(workerRunnerProvider),
                                      ref.read(syncAnswerWorkerProvider), ref.read(clockProvider)));
}
