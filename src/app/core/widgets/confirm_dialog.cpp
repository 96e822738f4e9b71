/*
 * Asks for a confirmation in two ways: as a coroutine that yields a bool, and as a dialog that
 * calls back. Both map their buttons to accept and reject, so Escape and closing the window end as
 * a refusal like Cancel does. They differ in what follows: the coroutine waits for the result and
 * deletes its dialog, while the other returns the open dialog at once and leaves the answer to
 * onYes.
 */
#include "core/widgets/confirm_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/small_dialog.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The strings are taken by value because a coroutine copies its parameters into its frame;
// references could dangle once the caller has gone on. The parent is a plain pointer and is used
// just before the wait, not after it.
QCoro::Task<bool> confirmDestructive(QWidget *parent, QString title, QString message, QString confirmText,
                                     QString dialogName)
{
    const auto l10n = AppLocalizations::of(parent);
    // On the heap: the page under it may go (a lock replaces it), and takes the dialog along.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(dialogName);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(AppTheme::titleFont());
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto *text = new QLabel(message);
    text->setWordWrap(true);
    // Plain text keeps markup characters in the message, such as a name containing <b>, from being
    // read as formatting.
    text->setTextFormat(Qt::PlainText);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = new QPushButton(l10n->commonCancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    auto *confirm = new QPushButton(confirmText);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty(AppTheme::kVariantProperty, "danger");
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<int> answering = awaitDialog(dialog);
    // The coroutine is suspended here while the event loop runs on, so the parent, and the dialog
    // with it, can be destroyed before the next line.
    const int answer = co_await answering;
    // The QPointer is null if the dialog went away in the meantime, which counts as a no whatever
    // the answer says.
    const bool confirmed = dialog && answer == QDialog::Accepted;
    // The dialog is a child of the parent and would otherwise stay until the parent goes. Deleting
    // a null pointer does nothing, so this also holds when it is gone already.
    delete dialog.data();
    co_return confirmed;
}

namespace SmallDialogs {

QDialog *confirm(QWidget *parent, const QString &title, const QString &text, const QString &cancelText,
                 const QString &confirmText, bool destructive, std::function<void()> onYes)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = frame(parent, title, layout);
    auto *body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *cancel = button(dialog, cancelText, "text");
    cancel->setObjectName(QStringLiteral("cancel"));
    // A destructive answer is filled with the error colour, its text in the colour made for it.
    QPushButton *ok = button(dialog, confirmText, destructive ? "danger" : "filled");
    ok->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Tied to the dialog's acceptance rather than to the click, so rejecting it in whatever way
    // calls nothing. onYes must hold a function: calling an empty std::function throws.
    QObject::connect(dialog, &QDialog::accepted, dialog, [onYes] { onYes(); });
    dialog->open();
    return dialog;
}

} // namespace SmallDialogs
