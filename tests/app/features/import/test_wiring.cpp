#include "support/feature_wiring.h"

#include "features/import/presentation/import_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/standalone/data/standalone_wiring.h"
#include "features/standalone/presentation/standalone_dialogs_wiring.h"
#include "features/vault/domain/vault_wiring.h"

// The vault of the mode in use receives the items, and the import opens its own windows.
std::vector<Override> testProgramWiring()
{
    return withWiring(
        {lockWiring(), vaultWiring(), standaloneWiring(), importDialogsWiring(), standaloneDialogsWiring()});
}
