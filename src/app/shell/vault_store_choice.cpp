/*
 * Chooses the vault store by the current mode, watched so that a change of mode leads to a new
 * choice.
 */
#include "shell/vault_store_choice.h"

#include "features/standalone/domain/local_vault_store.h"
#include "features/standalone/domain/vault_mode_provider.h"

std::shared_ptr<VaultStore> makeVaultStoreForMode(Ref &ref)
{
    const std::optional<std::optional<QString>> mode = ref.watch(vaultModeProvider).valueOrNull();
    if (mode && *mode == kVaultModeStandalone)
        return makeLocalVaultStore(ref);
    return makeServerVaultStore(ref);
}
