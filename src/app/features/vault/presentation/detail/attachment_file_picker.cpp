/*
 * Awaits one file choice for the user; with no localisations near the parent the dialog title
 * stays empty, and the outcome is passed on unchanged.
 */
#include "features/vault/presentation/detail/attachment_file_picker.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_file_dialog.h"

#include <QWidget>

QCoro::Task<std::optional<QString>> DialogAttachmentFilePicker::pickFile(QWidget *parent)
{
    const auto l = LocalizationScope::localizationsNear(parent);
    FileChoice choice;
    choice.title = l ? l->vaultAttachmentOpenTitle() : QString();
    QCoro::Task<std::optional<QString>> choosing = awaitFileChoice(parent, choice);
    co_return co_await choosing;
}
