/*
 * Builds the window that lists the keyboard shortcuts. The rows come from one function as pairs of
 * key label and description, already in the current language, and the dialog lays them out in a
 * two-column grid, a key cap on the left and its text on the right. The dialog opens without
 * blocking, deletes itself once closed, and is not created at all when no localisation is found
 * above the parent.
 */
#include "features/vault/presentation/shortcuts_help_dialog.h"

#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/vault/presentation/detail/detail_field_row.h"
#include "features/vault/presentation/list/list_row_actions.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *keyCap(const QString &label, const ColorScheme &, QWidget *parent)
{
    auto *cap = new QLabel(label, parent);
    cap->setObjectName(QStringLiteral("keyCap"));
    // Key names are shown literally, so a label holding a character such as "<" is not taken for
    // markup.
    cap->setTextFormat(Qt::PlainText);
    QFont f = monospaceFont(12);
    f.setWeight(QFont::DemiBold);
    cap->setFont(f);
    cap->setAlignment(Qt::AlignCenter);
    cap->setMinimumWidth(64);
    Shapes::setShape(cap, Shapes::kKeyCap);
    ColorRoles::setRole(cap, ColorRoles::kSurfaceHigh);
    return cap;
}

} // namespace

// The list order is the order on screen. The two quick actions take their keys from
// ListRowActions, so the help follows a change there; the other keys are spelled out here and need
// an edit when their shortcut changes.
QList<ShortcutHelpRow> shortcutHelpRows(const AppLocalizations &l)
{
    using LocaleFormat::keys;
    return {
        {keys(QKeySequence(Qt::CTRL | Qt::Key_F)), l.shortcutFocusSearch()},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_N)), l.shortcutNewItem()},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_R)), l.shortcutSync()},
        {keys(QKeySequence(Qt::CTRL | Qt::Key_L)), l.shortcutLock()},
        {keys(QKeySequence(Qt::Key_Escape)), l.shortcutClearSelection()},
        {keys(ListRowActions::quickFillKeys()), l.shortcutQuickFill()},
        {keys(ListRowActions::quickOpenKeys()), l.shortcutQuickOpen()},
        {keys(QKeySequence(Qt::SHIFT | Qt::Key_Question)), l.shortcutShowHelp()},
    };
}

QDialog *showShortcutsHelpDialog(QWidget *parent)
{
    // Without localised texts there is nothing to show, so callers must be ready for a null
    // result.
    const auto l = AppLocalizations::of(parent);
    if (!l)
        return nullptr;
    const ColorScheme s = AppTheme::scheme();
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("shortcutsHelpDialog"));
    // The dialog is gone after closing, so a caller that keeps the returned pointer needs a
    // guarded one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l->shortcutsTitle());
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    // Sized by its content: a resizable window would get a resize handle under the buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(dialog);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("keyboard"), s.primary, 24, dialog->devicePixelRatioF()));
    auto *title = new QLabel(l->shortcutsTitle(), dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::titleFont(18));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto *rows = new QWidget(dialog);
    rows->setObjectName(QStringLiteral("shortcutRows"));
    // Wider only where a language's key names and texts need it ("Strg+Umschalt+L").
    rows->setMinimumWidth(360);
    auto *rowsLayout = new QGridLayout(rows);
    rowsLayout->setContentsMargins(0, 4, 0, 4);
    rowsLayout->setHorizontalSpacing(12);
    rowsLayout->setVerticalSpacing(8);
    rowsLayout->setColumnStretch(1, 1);
    const QList<ShortcutHelpRow> helpRows = shortcutHelpRows(*l);
    for (int i = 0; i < helpRows.size(); ++i) {
        rowsLayout->addWidget(keyCap(helpRows[i].keys, s, rows), i, 0, Qt::AlignLeft);
        auto *description = new QLabel(helpRows[i].description, rows);
        description->setObjectName(QStringLiteral("shortcutDescription"));
        rowsLayout->addWidget(description, i, 1);
    }
    layout->addWidget(rows);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Nothing to cancel: the dialog only shows the keys.
    auto *close = new QPushButton(l->commonClose(), dialog);
    close->setObjectName(QStringLiteral("close"));
    close->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Otherwise QDialog would make this the button that Enter presses from anywhere in the dialog.
    close->setAutoDefault(false);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() returns at once and makes the dialog window-modal, so the caller gets the pointer
    // while it is still on screen.
    dialog->open();
    close->setFocus();
    return dialog;
}
