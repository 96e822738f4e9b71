/*
 * Builds three dialogs for emergency access as coroutines: one shows a secret token with a copy
 * button, one asks whether a key fingerprint matches, one asks before a contact is removed. Each
 * takes its frame from questionDialog, adds text and buttons, and connects the buttons. It then
 * waits in acceptedThenDeleted, which turns the outcome into a bool and frees the dialog. The
 * strings are taken by value, so the coroutine owns them while it is suspended.
 */
#include "features/emergency_access/presentation/emergency_dialogs.h"

#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "foundation/state/provider_container.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label has no parent yet; adding it to a dialog's layout gives it one, and with it an owner.
QLabel *wrappedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// A secret cannot be selected: a selection would go to the X11 primary selection, which the
// clipboard service never empties; its copy button copies it.
QLabel *monospaceBox(const QString &text, const QString &accessibleName, bool secret)
{
    auto *box = new QLabel(text);
    box->setObjectName(QStringLiteral("monospaceBox"));
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The fingerprint comes in with `secret` false and can be selected. The token keeps QLabel's
    // default flags, under which plain text is not selectable.
    if (!secret)
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWordWrap(true);
    ColorRoles::setRole(box, ColorRoles::kCard);
    box->setMargin(12);
    box->setAccessibleName(accessibleName);
    return box;
}

// A dialog with a title row, a body and a row of buttons; the last button is the default.
QDialog *questionDialog(QWidget *parent, const QString &title, const QString &iconName, bool errorIcon)
{
    auto *dialog = new QDialog(parent);
    // The dialog must survive its own closing: acceptedThenDeleted still tests the pointer after
    // the answer and then deletes the dialog itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowTitle(title);
    // Callers cast layout() back to QVBoxLayout without a check, so the top-level layout has to
    // keep this type.
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QHBoxLayout;
    // The removal question passes an empty name and gets a heading without an icon.
    if (!iconName.isEmpty()) {
        auto *icon = new QLabel;
        const ColorScheme scheme = AppTheme::scheme();
        icon->setPixmap(
            SvgIcon::pixmap(iconName, errorIcon ? scheme.error : scheme.primary, 28, dialog->devicePixelRatioF()));
        heading->addWidget(icon);
    }
    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(AppTheme::titleFont());
    titleLabel->setWordWrap(true);
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    return dialog;
}

// The leading stretch takes up the free width, so buttons added later gather at the far end in the
// order they are added.
QHBoxLayout *buttonRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    column->addLayout(row);
    return row;
}

// True only when the dialog was accepted and is still there; deletes it.
QCoro::Task<bool> acceptedThenDeleted(QDialog *shown)
{
    // The parent may be destroyed during the wait and take the dialog along; this pointer then
    // reads null instead of dangling.
    QPointer<QDialog> dialog = shown;
    QCoro::Task<int> answering = awaitDialog(dialog);
    const int answer = co_await answering;
    // Both tests are needed, since an answer counts only while its dialog exists. A dialog lost
    // with its parent gives false, as a rejected one does.
    const bool accepted = dialog && answer == QDialog::Accepted;
    // Deleting null does nothing, so this also covers a dialog that is already gone.
    delete dialog.data();
    co_return accepted;
}

} // namespace

QCoro::Task<> showEmergencyTokenSheet(QWidget *parent, ProviderContainer &container, QString token)
{
    const auto l10n = AppLocalizations::of(parent);
    QDialog *sheet = questionDialog(parent, l10n->emergencyTokenTitle(), QStringLiteral("warning"), true);
    sheet->setObjectName(QStringLiteral("emergencyTokenSheet"));
    auto *column = static_cast<QVBoxLayout *>(sheet->layout());
    column->addWidget(wrappedLabel(l10n->emergencyTokenWarning()));
    column->addWidget(monospaceBox(token, l10n->emergencyTokenTitle(), true));
    QHBoxLayout *row = buttonRow(column);
    auto *close = new QPushButton(l10n->emergencyTokenClose());
    close->setProperty(AppTheme::kVariantProperty, "outlined");
    auto *copy = new QPushButton(SvgIcon::icon(QStringLiteral("copy"), AppTheme::scheme().onPrimary),
                                 l10n->emergencyTokenCopy());
    copy->setObjectName(QStringLiteral("copyTokenButton"));
    copy->setAccessibleName(l10n->emergencyTokenCopy());
    close->setAccessibleName(l10n->emergencyTokenClose());
    row->addWidget(close);
    row->addWidget(copy);
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    // The handler holds the container by reference, so the container must outlive the sheet.
    // Copying does not close the sheet, so the token can be copied again.
    QObject::connect(copy, &QPushButton::clicked, sheet, [sheet, &container, token, l10n] {
        container.read(secretClipboardProvider).copy(token);
        SnackBar::show(sheet, l10n->emergencyTokenCopied());
    });
    // Enter copies the token rather than closing the only view of it.
    copy->setDefault(true);
    QCoro::Task<bool> closing = acceptedThenDeleted(sheet);
    // The bool is dropped: however the sheet ends, there is nothing to decide.
    co_await closing;
}

QCoro::Task<bool> confirmEmergencyKeyFingerprint(QWidget *parent, QString granteeName, QString fingerprint)
{
    const auto l10n = AppLocalizations::of(parent);
    QDialog *dialog = questionDialog(parent, l10n->emergencyFingerprintTitle(), QStringLiteral("key"), false);
    dialog->setObjectName(QStringLiteral("emergencyFingerprintDialog"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(wrappedLabel(l10n->emergencyFingerprintMessage(granteeName)));
    column->addWidget(monospaceBox(fingerprint, l10n->emergencyFingerprintTitle(), false));
    QHBoxLayout *row = buttonRow(column);
    auto *cancel = new QPushButton(l10n->commonCancel());
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *matches = new QPushButton(l10n->emergencyFingerprintMatches());
    matches->setObjectName(QStringLiteral("fingerprintMatchesButton"));
    row->addWidget(cancel);
    row->addWidget(matches);
    // Escape and the window's close button also reach reject in a QDialog, so the matches button
    // is the only way to a true result.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(matches, &QPushButton::clicked, dialog, &QDialog::accept);
    cancel->setDefault(true); // a stray Enter must not vouch for a key
    QCoro::Task<bool> answering = acceptedThenDeleted(dialog);
    co_return co_await answering;
}

QCoro::Task<bool> confirmEmergencyContactRemoval(QWidget *parent, QString granteeName)
{
    const auto l10n = AppLocalizations::of(parent);
    QDialog *dialog = questionDialog(parent, l10n->emergencyDeleteConfirmTitle(), {}, false);
    dialog->setObjectName(QStringLiteral("emergencyRemoveDialog"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(wrappedLabel(l10n->emergencyDeleteConfirmMessage(granteeName)));
    QHBoxLayout *row = buttonRow(column);
    auto *cancel = new QPushButton(l10n->commonCancel());
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *remove = new QPushButton(l10n->emergencyActionDelete());
    remove->setObjectName(QStringLiteral("confirmRemoveButton"));
    remove->setProperty(AppTheme::kVariantProperty, "danger");
    row->addWidget(cancel);
    row->addWidget(remove);
    // The buttons only end the dialog. The removal itself is left to the caller, which acts on the
    // returned bool.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<bool> answering = acceptedThenDeleted(dialog);
    co_return co_await answering;
}
