#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/standalone/data/standalone_wiring.h"
#include "features/standalone/presentation/standalone_dialogs_wiring.h"
#include "features/vault/domain/vault_wiring.h"

// The vault's own seams, the lock, and the store of the mode in use that the page and the
// editor work on.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), standaloneWiring(), standaloneDialogsWiring()});
}
