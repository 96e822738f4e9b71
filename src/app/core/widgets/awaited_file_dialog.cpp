#include "core/widgets/awaited_file_dialog.h"

#include "core/l10n/localization_scope.h"
#include "core/widgets/awaited_dialog.h"

#include <QFileDialog>
#include <QPointer>

QCoro::Task<std::optional<QString>> awaitFileChoice(QWidget *parent, FileChoice choice)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, choice.title, choice.proposedName, choice.filter);
    dialog->setObjectName(QStringLiteral("fileChoiceDialog"));
    if (choice.purpose == FileChoice::Purpose::Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // After the mode: setting it makes the buttons anew, with Qt's own words.
    const auto l = parent ? LocalizationScope::localizationsNear(parent)
                          : LocalizationScope::localizationsOfApplication();
    if (l) {
        dialog->setLabelText(QFileDialog::Accept,
                             choice.purpose == FileChoice::Purpose::Save ? l->fileDialogSave() : l->fileDialogOpen());
        dialog->setLabelText(QFileDialog::Reject, l->commonCancel());
        dialog->setLabelText(QFileDialog::FileName, l->fileDialogFileName());
        dialog->setLabelText(QFileDialog::FileType, l->fileDialogFileType());
        dialog->setLabelText(QFileDialog::LookIn, l->fileDialogLookIn());
    }
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    std::optional<QString> path;
    // A dialog whose parent went while it was open is gone, and so is its answer.
    if (dialog && answer == QDialog::Accepted) {
        const QStringList chosen = dialog->selectedFiles();
        if (!chosen.isEmpty() && !chosen.constFirst().isEmpty())
            path = chosen.constFirst();
    }
    delete dialog.data();
    co_return path;
}
