#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/url_safety/presentation/url_safety_wiring.h"

// The marks the vault's detail shows, and the vault they come from: the server vault's store, the
// store of server mode.
std::vector<Override> testProgramWiring()
{
    return withWiring(
        {lockWiring(), vaultWiring(), urlSafetyWiring(), {vaultStoreProvider.overrideWith(makeServerVaultStore)}});
}
