#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/standalone/data/standalone_wiring.h"
#include "features/standalone/presentation/standalone_dialogs_wiring.h"
#include "features/vault/domain/vault_wiring.h"

// The re-prompt checks the server's or the local vault's password.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), standaloneWiring(), standaloneDialogsWiring()});
}
