#include "core/widgets/awaited_file_dialog.h"

#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/file_columns_in_language.h"
#include "core/widgets/file_dialog_icons.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

namespace {

// Qt's own dialog opens 640 px wide, where the longer languages' column headers are cut.
constexpr int kMinimumWidth = 860;

QStringList nameFilters(FileChoice::Format format, const AppLocalizations &l)
{
    QStringList filters;
    switch (format) {
    case FileChoice::Format::Any: break;
    case FileChoice::Format::Csv: filters << l.fileDialogFilterCsv(); break;
    case FileChoice::Format::Json: filters << l.fileDialogFilterJson(); break;
    case FileChoice::Format::VaultBackup: filters << l.fileDialogFilterBackup(); break;
    case FileChoice::Format::KeePass: filters << l.fileDialogFilterKeePass(); break;
    }
    filters << l.fileDialogFilterAll();
    return filters;
}

// Qt's own dialog only: a desktop's dialog has no widgets here. Its buttons as the application's
// dialogs have them (a text-style Cancel, no stock icons); the application's glyphs on its tools,
// places and files; the size, kind and date of each file in the catalogue's language, with the
// columns after the name as wide as their headers and contents; and the places as wide as their
// longest entry.
void fitToTheApplication(QFileDialog *dialog, const std::shared_ptr<const AppLocalizations> &l)
{
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
        for (QAbstractButton *button : buttons->buttons()) {
            button->setIcon(QIcon());
            if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole) {
                button->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
                AppTheme::repolish(button);
            }
        }
    }
    useApplicationIcons(dialog);
    // Before the columns' widths: the tree's header is made anew for the new model.
    if (l)
        dialog->setProxyModel(new FileColumnsInLanguage(l, dialog));
    if (auto *tree = dialog->findChild<QTreeView *>()) {
        QHeaderView *header = tree->header();
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    auto *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2) {
        // Qt opens the places narrower than "Computer" in most languages and elides its entries.
        const int width = places->sizeHintForColumn(0) + 2 * places->frameWidth() + places->spacing() * 2
                          + places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places);
        places->setMinimumWidth(width);
        splitter->setSizes({width, std::max(splitter->width() - width, 0)});
    }
}

} // namespace

QCoro::Task<std::optional<QString>> awaitFileChoice(QWidget *parent, FileChoice choice)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, choice.title, choice.proposedName);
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
        dialog->setNameFilters(nameFilters(choice.format, *l));
        dialog->setLabelText(QFileDialog::Accept,
                             choice.purpose == FileChoice::Purpose::Save ? l->fileDialogSave() : l->fileDialogOpen());
        dialog->setLabelText(QFileDialog::Reject, l->commonCancel());
        dialog->setLabelText(QFileDialog::FileName, l->fileDialogFileName());
        dialog->setLabelText(QFileDialog::FileType, l->fileDialogFileType());
        dialog->setLabelText(QFileDialog::LookIn, l->fileDialogLookIn());
    }
    dialog->setMinimumWidth(kMinimumWidth);
    dialog->resize(std::max(dialog->width(), kMinimumWidth), dialog->height());
    QCoro::Task<int> answering = awaitDialog(dialog);
    // Open now: Qt's own dialog has made its widgets.
    if (dialog)
        fitToTheApplication(dialog, l);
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
