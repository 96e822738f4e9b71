#include "support/feature_wiring.h"

#include "features/devices/domain/devices_wiring.h"
#include "features/export/presentation/export_dialogs_wiring.h"
#include "features/local_vault/data/local_vault_wiring.h"
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"
#include "features/lock/domain/lock_wiring.h"
#include "features/server_vault/domain/vault_wiring.h"
#include "features/settings/presentation/erase_steps_wiring.h"
#include "features/vault_modes/data/vault_modes_wiring.h"

// The remote wipe that sign-in checks, and the erasure of all that the features keep on the
// device.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), devicesWiring(), vaultWiring(), vaultModesWiring(), localVaultWiring(),
                       eraseStepsWiring(), exportDialogsWiring(), localVaultDialogsWiring()});
}
