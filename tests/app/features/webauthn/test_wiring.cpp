#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"

// The PIN window, and the lock that sign-in drives over the vault; the passkey list follows the
// session of the server vault's store, the store of server mode.
std::vector<Override> testProgramWiring()
{
    return withWiring(
        {lockWiring(), vaultWiring(), passkeyDialogsWiring(), {vaultStoreProvider.overrideWith(makeServerVaultStore)}});
}
