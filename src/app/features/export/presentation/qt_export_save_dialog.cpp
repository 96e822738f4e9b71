#include "features/export/data/export_save_dialog.h"

#include <QFileDialog>

std::optional<QString> QtExportSaveDialog::chooseTarget(const QString &proposedFileName)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save export"), proposedFileName);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}
