/*
 * Replaces the provider of the export's save dialog with one that makes the Qt dialog.
 */
#include "features/export/presentation/export_dialogs_wiring.h"

#include "features/export/presentation/qt_export_save_dialog.h"

std::vector<Override> exportDialogsWiring()
{
    return {
        exportSaveDialogProvider.overrideWith([](Ref &) { return std::make_shared<QtExportSaveDialog>(); }),
    };
}
