#include "features/export/data/export_save_dialog.h"

#include "core/l10n/localization_scope.h"

#include <QApplication>
#include <QFileDialog>

std::optional<QString> QtExportSaveDialog::chooseTarget(const QString &proposedFileName)
{
    const auto l = LocalizationScope::localizationsNear(QApplication::activeWindow());
    const QString path = QFileDialog::getSaveFileName(nullptr, l ? l->exportSaveDialogTitle() : QString(), proposedFileName);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}
