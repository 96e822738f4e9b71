#include "features/standalone/data/standalone_backup_dialogs.h"

#include <QFileDialog>

namespace {

const QString kFilter = QStringLiteral("*.db");

std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace

std::optional<QString> QtBackupDialogs::chooseBackupTarget()
{
    return chosen(QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save vault backup"),
                                               QStringLiteral("olvarin_backup.db"), kFilter));
}

std::optional<QString> QtBackupDialogs::chooseRestoreSource()
{
    return chosen(QFileDialog::getOpenFileName(nullptr, QString(), QString(), kFilter));
}
