#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/vault_wiring.h"

// Sign-in drives the lock over the vault; the contacts follow the session of the server vault's
// store, the store of server mode.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), {vaultStoreProvider.overrideWith(makeServerVaultStore)}});
}
