/*
 * Overrides the backup dialogs' provider so that it creates the Qt file dialogs.
 */
#include "features/standalone/presentation/standalone_dialogs_wiring.h"

#include "features/standalone/presentation/qt_backup_dialogs.h"

std::vector<Override> standaloneDialogsWiring()
{
    return {
        standaloneBackupDialogsProvider.overrideWith([](Ref &) { return std::make_shared<QtBackupDialogs>(); }),
    };
}
