#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/standalone/data/standalone_wiring.h"
#include "features/standalone/presentation/standalone_dialogs_wiring.h"
#include "features/vault/domain/vault_wiring.h"

// The aliases are made from the editor of the vault in use.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), vaultWiring(), standaloneWiring(), standaloneDialogsWiring()});
}
