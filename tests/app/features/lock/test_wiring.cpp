#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"

// The lock that sign-in drives, over the vault.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring()});
}
