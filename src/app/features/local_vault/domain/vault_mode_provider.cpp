#include "features/local_vault/domain/vault_mode_provider.h"

#include "core/storage/secure_storage_service.h"

// The provider's build keeps its Ref until this task ends: `ref` outlives it.
QCoro::Task<std::optional<QString>> readVaultMode(Ref &ref)
{
    auto &storage = ref.watch(secureStorageProvider);
    co_return co_await storage.getVaultMode();
}
