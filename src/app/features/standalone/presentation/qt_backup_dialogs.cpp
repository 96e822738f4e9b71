/*
 * Asks for a backup's target or a restore's source with Qt's file dialogs, both using the same
 * name filter.
 */
#include "features/standalone/data/standalone_backup_dialogs.h"

#include "core/l10n/localization_scope.h"

#include <QApplication>
#include <QFileDialog>

namespace {

const QString kFilter = QStringLiteral("*.db");

// Qt returns an empty path when the user cancels, which becomes no choice.
std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace

std::optional<QString> QtBackupDialogs::chooseBackupTarget()
{
    const auto l = LocalizationScope::localizationsNear(QApplication::activeWindow());
    // Without a localization nearby the title is left empty.
    return chosen(QFileDialog::getSaveFileName(nullptr, l ? l->standaloneBackupSaveTitle() : QString(),
                                               QStringLiteral("olvarin_backup.db"), kFilter));
}

std::optional<QString> QtBackupDialogs::chooseRestoreSource()
{
    return chosen(QFileDialog::getOpenFileName(nullptr, QString(), QString(), kFilter));
}
