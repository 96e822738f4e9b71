/*
 * Turns a proposed file name into a titled save request and waits for the user's choice of path.
 */
#include "features/export/presentation/qt_export_save_dialog.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_file_dialog.h"

QCoro::Task<std::optional<QString>> QtExportSaveDialog::chooseTarget(QString proposedFileName)
{
    const auto l = LocalizationScope::localizationsOfApplication();
    // The ending is matched without regard to case, and a name with any ending but .csv is saved
    // as JSON.
    FileChoice choice;
    choice.purpose = FileChoice::Purpose::Save;
    choice.title = l ? l->exportSaveDialogTitle() : QString();
    choice.proposedName = proposedFileName;
    // The export writes the format its proposed name ends in.
    choice.format = proposedFileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? FileChoice::Format::Csv
                                                                                          : FileChoice::Format::Json;
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(nullptr, choice);
    co_return co_await choosing;
}
