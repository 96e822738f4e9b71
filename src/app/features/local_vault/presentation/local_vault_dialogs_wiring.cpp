/*
 * Overrides the backup dialogs provider so that it yields a shared QtBackupDialogs.
 */
#include "features/local_vault/presentation/local_vault_dialogs_wiring.h"

#include "features/local_vault/presentation/qt_backup_dialogs.h"

std::vector<Override> localVaultDialogsWiring()
{
    return {
        localBackupDialogsProvider.overrideWith([](Ref &) { return std::make_shared<QtBackupDialogs>(); }),
    };
}
