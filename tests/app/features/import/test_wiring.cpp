#include "support/feature_wiring.h"

#include "features/import/presentation/import_dialogs_wiring.h"
#include "features/local_vault/data/local_vault_wiring.h"
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"

// The vault of the mode in use receives the items, and the import opens its own windows.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), vaultModesWiring(), localVaultWiring(), importDialogsWiring(),
                       localVaultDialogsWiring()});
}
