#include "support/feature_wiring.h"

#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/vault_wiring.h"

// The check reads the signed-in vault, and follows the session of the server vault's store, the
// store of server mode.
std::vector<Override> testProgramWiring()
{
    return withWiring({vaultWiring(), {vaultStoreProvider.overrideWith(makeServerVaultStore)}});
}
