#include "features/vault_modes/data/vault_modes_wiring.h"

#include "features/local_vault/domain/local_vault_store.h"
#include "features/local_vault/domain/vault_mode_provider.h"
#include "features/server_vault/domain/server_vault_store.h"

namespace {

// The local vault's store in local mode, the server vault's otherwise (also while the mode is
// still being read, or none was chosen yet). The provider is built again when the mode changes.
std::shared_ptr<VaultStore> makeVaultStoreForMode(Ref &ref)
{
    const std::optional<std::optional<QString>> mode = ref.watch(vaultModeProvider).valueOrNull();
    if (mode && *mode == kVaultModeLocal)
        return makeLocalVaultStore(ref);
    return makeServerVaultStore(ref);
}

} // namespace

std::vector<Override> vaultModesWiring()
{
    return {
        vaultStoreProvider.overrideWith(makeVaultStoreForMode),
    };
}
