/*
 * Asks for the file a vault backup is written to or restored from: each method fills a FileChoice
 * with a title and the vault backup format, then awaits the answer of awaitFileChoice, with no
 * parent widget.
 */
#include "features/local_vault/presentation/qt_backup_dialogs.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_file_dialog.h"

QCoro::Task<std::optional<QString>> QtBackupDialogs::chooseBackupTarget()
{
    const auto l = LocalizationScope::localizationsOfApplication();
    FileChoice choice;
    choice.purpose = FileChoice::Purpose::Save;
    // Without localizations the title is left empty and the choice is still put to the user.
    choice.title = l ? l->standaloneBackupSaveTitle() : QString();
    choice.proposedName = QStringLiteral("olvarin_backup.db");
    choice.format = FileChoice::Format::VaultBackup;
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(nullptr, choice);
    co_return co_await choosing;
}

QCoro::Task<std::optional<QString>> QtBackupDialogs::chooseRestoreSource()
{
    const auto l = LocalizationScope::localizationsOfApplication();
    FileChoice choice;
    choice.title = l ? l->standaloneRestoreOpenTitle() : QString();
    choice.format = FileChoice::Format::VaultBackup;
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(nullptr, choice);
    co_return co_await choosing;
}
