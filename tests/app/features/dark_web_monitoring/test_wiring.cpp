#include "support/feature_wiring.h"

#include "features/server_vault/domain/vault_wiring.h"

// The check reads the signed-in vault.
std::vector<Override> testProgramWiring()
{
    return withWiring({vaultWiring()});
}
