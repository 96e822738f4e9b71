/*
 * Asks for a passkey PIN in a dialog and hands it back as SecureBytes. The prompt looks for a
 * widget that has a localization scope, opens the dialog over it and waits for the answer without
 * blocking the event loop. It then takes the PIN out of the field whatever the answer was, but
 * passes it on only after acceptance. The result is empty when the user cancels, when the dialog
 * is destroyed while waiting, or when there is no suitable window.
 */
#include "features/webauthn/presentation/passkey_pin_dialog.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/dialog_buttons.h"
#include "core/widgets/form_dialog_parts.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

PasskeyPinDialog::PasskeyPinDialog(QWidget *parent, const AppLocalizations &l, PasskeyPinQuestion question)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("passkeyPinDialog"));
    QVBoxLayout *layout = FormDialogParts::frame(this, l.passkeyPinTitle(), 360 + 2 * 24);
    auto *message = new QLabel(l.passkeyPinMessage(), this);
    message->setObjectName(QStringLiteral("passkeyPinMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);

    m_pin = new QLineEdit(this);
    m_pin->setObjectName(QStringLiteral("passkeyPinField"));
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setAccessibleName(l.passkeyPinLabel());
    m_pin->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(FormDialogParts::fieldLabel(this, l.passkeyPinLabel(), m_pin));
    layout->addWidget(m_pin);
    QLabel *wrong = FormDialogParts::errorLine(this, "passkeyPinError");
    wrong->setWordWrap(true);
    layout->addWidget(wrong);
    // With wrongPin set and 3 retries left, the message names the 3; at 0 or below it only says
    // that the PIN was wrong.
    if (question.wrongPin) {
        FormDialogParts::setFieldError(m_pin, wrong,
                                       question.retriesLeft > 0 ? l.passkeyPinWrongTriesLeft(question.retriesLeft)
                                                                : l.passkeyPinWrong());
    }

    m_continue = addDialogButtons(this, layout, l.passkeyCancel(), QStringLiteral("passkeyPinCancel"),
                                  l.passkeyPinContinue(), QStringLiteral("passkeyPinContinue"));
    // The field starts empty and textChanged fires only on a change, so the button has to be
    // disabled by hand first.
    m_continue->setEnabled(false);
    connect(m_pin, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_continue->setEnabled(!text.isEmpty()); });
    m_pin->setFocus();
}

SecureBytes PasskeyPinDialog::takePin()
{
    QString typed = m_pin->text();
    QByteArray utf8 = typed.toUtf8();
    // Must come before the fills below, or the result would hold zeros instead of the PIN. Since
    // the field is cleared at the end, a second call returns an empty PIN.
    SecureBytes pin = SecureBytes::fromByteArray(utf8);
    utf8.fill('\0');
    typed.fill(QChar(u'\0'));
    m_pin->clear();
    return pin;
}

namespace {

// The widget that holds the catalogue in the active window, else in any shown window: the
// ceremony that asks has no widget of its own (the login page or the passkey page started it).
QWidget *pinDialogParent()
{
    // activeWindow() is null while no window of the application has the focus; the loop skips that
    // entry.
    QList<QWidget *> windows{QApplication::activeWindow()};
    windows.append(QApplication::topLevelWidgets());
    for (QWidget *window : std::as_const(windows)) {
        if (!window || !window->isVisible())
            continue;
        if (LocalizationScope::find(window))
            return window;
        // The scope may sit on a descendant of the window. Its parent is returned so that the
        // lookup in askPin starts where the scope applies; a parent that is no widget gives null,
        // which askPin treats like no window.
        if (auto *scope = window->findChild<LocalizationScope *>())
            return qobject_cast<QWidget *>(scope->parent());
    }
    return nullptr;
}

// The PIN dialog, window-modal over the application's window.
class DialogPasskeyPinPrompt : public PasskeyPinPrompt
{
public:
    QCoro::Task<std::optional<SecureBytes>> askPin(PasskeyPinQuestion question) override
    {
        QWidget *parent = pinDialogParent();
        const auto l = parent ? LocalizationScope::localizationsNear(parent) : nullptr;
        if (!l)
            co_return std::nullopt;
        // The parent may be destroyed while the coroutine waits and takes the dialog with it; the
        // QPointer then turns null.
        QPointer<PasskeyPinDialog> dialog = new PasskeyPinDialog(parent, *l, question);
        QCoro::Task<int> answering = awaitDialog(dialog);
        const int answer = co_await answering;
        std::optional<SecureBytes> pin;
        if (dialog) {
            // Taken after a cancel too, so that the field is emptied before the dialog goes.
            SecureBytes typed = dialog->takePin();
            if (answer == QDialog::Accepted)
                pin = std::move(typed);
            dialog->deleteLater();
        }
        co_return pin;
    }
};

} // namespace

std::shared_ptr<PasskeyPinPrompt> makePasskeyPinDialogPrompt()
{
    return std::make_shared<DialogPasskeyPinPrompt>();
}
