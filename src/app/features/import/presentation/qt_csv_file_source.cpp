/*
 * Opens a CSV file dialog with a localized title, awaits the choice and returns the bare file name
 * for display together with the full path for reading, or nullopt when no path was chosen.
 */
#include "features/import/presentation/qt_csv_file_source.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_file_dialog.h"

#include <QFileInfo>

QCoro::Task<std::optional<PickedCsvFile>> QtCsvFileSource::pickCsvFile()
{
    const auto l = LocalizationScope::localizationsOfApplication();
    FileChoice choice;
    choice.title = l ? l->csvImportOpenTitle() : QString();
    choice.format = FileChoice::Format::Csv;
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(nullptr, choice);
    const std::optional<QString> path = co_await choosing;
    if (!path)
        co_return std::nullopt;
    const PickedCsvFile picked{QFileInfo(*path).fileName(), *path};
    co_return picked;
}
