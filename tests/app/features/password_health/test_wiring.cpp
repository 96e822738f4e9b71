#include "support/feature_wiring.h"

#include "features/local_vault/data/local_vault_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/url_safety/presentation/url_safety_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"

// The report reads the vault of the mode in use and the URL-safety marks.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), vaultModesWiring(), localVaultWiring(), urlSafetyWiring()});
}
