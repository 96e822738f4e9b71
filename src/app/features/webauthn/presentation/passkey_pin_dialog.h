#pragma once

#include "features/webauthn/domain/passkey_pin_prompt.h"
#include "platform/memory/secure_bytes.h"

#include <QDialog>

class AppLocalizations;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a security key's PIN while a passkey ceremony waits: a masked field, and after a
// wrong PIN the tries the key has left. Accepted with "Continue" once something is typed.
class PasskeyPinDialog : public QDialog
{
    Q_OBJECT
public:
    PasskeyPinDialog(QWidget *parent, const AppLocalizations &l, PasskeyPinQuestion question);

    QLineEdit *pinField() const { return m_pin; }
    // The PIN in UTF-8; the field and the copies made on the way are overwritten and emptied.
    SecureBytes takePin();

private:
    QLineEdit *m_pin;
    QPushButton *m_continue;
};

// The prompt that opens this dialog over the active window.
std::shared_ptr<PasskeyPinPrompt> makePasskeyPinDialogPrompt();
