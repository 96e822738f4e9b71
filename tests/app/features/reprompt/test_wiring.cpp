#include "support/feature_wiring.h"

#include "features/local_vault/data/local_vault_wiring.h"
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"

// The re-prompt checks the server's or the local vault's password.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), vaultModesWiring(), localVaultWiring(), localVaultDialogsWiring()});
}
