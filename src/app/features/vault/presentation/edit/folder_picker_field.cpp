/*
 * Shows the chosen folder in a tappable box and runs the dialogs for choosing or creating one. A
 * click calls pick, whose rows close the dialog with a number; answerPick waits for it and either
 * emits selectionChanged or opens the create dialog. There create awaits the m_create callback and
 * emits the new folder's id. These paths only report an id: the box shows it once setSelectedId is
 * called, so the listener has to hand it back. Both dialogs need setLocalizations to have run.
 */
#include "features/vault/presentation/edit/folder_picker_field.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/divider.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/domain/vault_logging.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// How the choice dialog closes besides Cancel: "New folder", or the first of its rows.
constexpr int kNewFolder = 2;
// QDialog itself uses 0 for Rejected and 1 for Accepted, so results from 2 up can't be mistaken
// for Cancel.
constexpr int kFirstChoice = 3;

} // namespace

// Walks depth first, so a parent comes right before its descendants: A with child B, followed by
// C, gives (0, A), (1, B), (0, C). A node without children adds an empty list, which ends the
// recursion.
QList<FlatFolderRow> flattenFolderTree(const QList<FolderNode> &nodes, int depth)
{
    QList<FlatFolderRow> out;
    for (const FolderNode &node : nodes) {
        out.append({depth, node});
        out.append(flattenFolderTree(node.children, depth + 1));
    }
    return out;
}

FolderPickerField::FolderPickerField(QWidget *parent) : FieldBox(QStringLiteral("folder"), parent)
{
    setObjectName(QStringLiteral("folderField"));
    auto *arrow = new QLabel(QStringLiteral("▾"), this);
    ColorRoles::setRole(arrow, ColorRoles::kMuted);
    addTrailing(arrow);
    connect(this, &FieldBox::clicked, this, [this] { pick(); });
}

void FolderPickerField::setLocalizations(const AppLocalizations &l10n)
{
    // Only the address is kept, so the object must outlive its use here or be replaced by another
    // call.
    m_l10n = &l10n;
    setLabel(l10n.vaultFieldFolder());
    render();
}

void FolderPickerField::setFolders(const QList<VaultFolder> &folders)
{
    m_folders = folders;
    render();
}

void FolderPickerField::setSelectedId(const std::optional<QString> &id)
{
    m_selectedId = id;
    render();
}

QString FolderPickerField::selectedLabel(const QList<VaultFolder> &folders, const std::optional<QString> &id,
                                         const QString &noFolder)
{
    // Names are paths split at slashes, and only the last part is shown: "Work/Clients" gives
    // "Clients". An id that matches no folder falls through to the noFolder text, as an absent id
    // does.
    if (id) {
        for (const VaultFolder &f : folders) {
            if (f.id == *id)
                return f.name.split(QLatin1Char('/')).last().trimmed();
        }
    }
    return noFolder;
}

void FolderPickerField::render()
{
    if (!m_l10n)
        return;
    setValue(selectedLabel(m_folders, m_selectedId, m_l10n->vaultNoFolder()), false, !m_selectedId);
}

QDialog *FolderPickerField::pick()
{
    if (!m_l10n)
        return nullptr;
    const AppLocalizations &l = *m_l10n;
    const ColorScheme s = AppTheme::scheme();
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("folderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l.vaultFieldFolder());
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(l.vaultFieldFolder(), dialog);
    title->setFont(AppTheme::titleFont(18));
    layout->addWidget(title);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(320);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto addRow = [&](const QString &name, const QString &objectName, const QString &icon, int indent,
                            bool selected, bool enabled) {
        auto *button = new QPushButton(name, list);
        button->setObjectName(objectName);
        button->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
        button->setIcon(SvgIcon::icon(icon, selected ? s.primary : s.onSurfaceVariant, 18));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setEnabled(enabled);
        // Push buttons in a QDialog are auto-default, so Return could otherwise press a row.
        button->setAutoDefault(false);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding-left: %1px; padding-right: 16px; }").arg(indent));
        rows->addWidget(button);
        return button;
    };
    QPushButton *none = addRow(l.vaultNoFolder(), QStringLiteral("noFolderRow"), QStringLiteral("close"), 16,
                               !m_selectedId, true);
    QFont italic = none->font();
    italic.setItalic(true);
    none->setFont(italic);
    // Each row closes the dialog with its place in `choices`, read once it is closed.
    QList<std::optional<QString>> choices{std::nullopt};
    connect(none, &QPushButton::clicked, dialog, [dialog] { dialog->done(kFirstChoice); });
    rows->addWidget(newDivider(Qt::Horizontal, list));
    for (const FlatFolderRow &row : flattenFolderTree(buildFolderTree(m_folders))) {
        // Two empty optionals compare equal, so without the first test a node lacking an id would
        // look selected whenever no folder is chosen.
        const bool selected = m_selectedId && row.node.id == m_selectedId;
        // Each level adds 20 pixels, so depth 2 is indented by 16 + 20 * 2 = 56. A node without an
        // id still appears, to hold its children, but is disabled because it has nothing to
        // select.
        QPushButton *button = addRow(row.node.name, QStringLiteral("folderRow"), QStringLiteral("folder"),
                                     16 + 20 * row.depth, selected, bool(row.node.id));
        button->setProperty("depth", row.depth);
        button->setProperty("hasChildren", !row.node.children.isEmpty());
        // The number must be taken before the append. The first folder finds one entry, "no
        // folder", gets 3 + 1 = 4, and then lands at index 1, which is 4 - kFirstChoice.
        const int answer = kFirstChoice + int(choices.size());
        choices.append(row.node.id);
        connect(button, &QPushButton::clicked, dialog, [dialog, answer] { dialog->done(answer); });
    }
    rows->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *newFolder = buttons->addButton(l.vaultNewFolder(), QDialogButtonBox::ActionRole);
    newFolder->setObjectName(QStringLiteral("newFolder"));
    newFolder->setIcon(SvgIcon::icon(QStringLiteral("plus"), s.primary, 16));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(newFolder, &QPushButton::clicked, dialog, [dialog] { dialog->done(kNewFolder); });
    // The coroutine takes choices by value, so its copy outlives this function, which returns
    // while the answer is still awaited.
    launchReported(answerPick(dialog, choices), QStringLiteral("folder choice"));
    return dialog;
}

QCoro::Task<> FolderPickerField::answerPick(QPointer<QDialog> dialog, QList<std::optional<QString>> choices)
{
    // Taken before the await, because the field may be destroyed while the dialog is open; members
    // must not be touched afterwards until this is checked.
    QPointer<FolderPickerField> self(this);
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    if (!self)
        co_return;
    // Cancel gives 0 and matches neither branch. An answer of 3 reports an absent id, meaning no
    // folder, while 5 reports choices.at(2), the second folder row. The upper bound keeps at()
    // within the list.
    if (answer == kNewFolder)
        showCreateDialog();
    else if (answer >= kFirstChoice && answer - kFirstChoice < choices.size())
        Q_EMIT selectionChanged(choices.at(answer - kFirstChoice));
}

QDialog *FolderPickerField::showCreateDialog()
{
    if (!m_l10n)
        return nullptr;
    const AppLocalizations &l = *m_l10n;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("newFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l.vaultNewFolder());
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(l.vaultNewFolder(), dialog);
    title->setFont(AppTheme::titleFont(18));
    layout->addWidget(title);
    auto *label = new QLabel(l.vaultFieldName(), dialog);
    ColorRoles::setRole(label, ColorRoles::kMuted);
    layout->addWidget(label);
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("folderName"));
    name->setPlaceholderText(l.vaultNewFolderHint());
    layout->addWidget(name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    const auto submit = [this, dialog, name] {
        // A name of spaces alone does nothing and leaves the dialog open.
        const QString trimmed = name->text().trimmed();
        if (!trimmed.isEmpty())
            create(dialog, trimmed);
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
    connect(name, &QLineEdit::returnPressed, dialog, submit);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Unlike exec(), open() returns at once, so the caller receives a dialog that is still
    // showing.
    dialog->open();
    name->setFocus();
    return dialog;
}

// The name is taken by value so that it stays alive in the coroutine frame across the await.
QCoro::Task<> FolderPickerField::create(QDialog *dialog, QString name)
{
    if (!m_create)
        co_return;
    QPointer<FolderPickerField> self(this);
    // The dialog deletes itself on closing and can be cancelled during the wait, so the raw
    // pointer may dangle by the time the await ends.
    QPointer<QDialog> open(dialog);
    // Declared outside the try block to be usable after it; the handler returns, so past that
    // point it holds a folder.
    std::optional<VaultFolder> folder;
    try {
        auto creating = m_create(name);
        folder = co_await creating;
    } catch (const std::exception &error) {
        // The dialog stays open with the typed name, so the user can correct it or cancel.
        qCWarning(lcVaultEdit).noquote() << "folder creation failed:" << displayTextOf(error);
        co_return;
    }
    // Cancelling during the wait doesn't stop the creation: closing is skipped, but the new folder
    // is still reported as the selection.
    if (open)
        open->accept();
    if (self)
        Q_EMIT self->selectionChanged(folder->id);
}
