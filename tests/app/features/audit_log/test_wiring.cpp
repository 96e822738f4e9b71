#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/vault_wiring.h"

// The report's screens stand on the vault's, which sign-in and the lock drive; the log follows
// the session of the server vault's store, the store of server mode.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), {vaultStoreProvider.overrideWith(makeServerVaultStore)}});
}
