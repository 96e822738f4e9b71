#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;
class BusyIndicator;
class PasswordField;
class QLabel;
class QLineEdit;
class QPushButton;

// MEGA's sign-in: e-mail and password, both required (checked on Connect only). Connect runs
// the sign-in with the trimmed e-mail; the dialog is accepted once it succeeds and shows the
// failure's text while it stays open otherwise. Cancel and Escape reject it.
class MegaAuthDialog : public QDialog
{
    Q_OBJECT
public:
    using Login = std::function<QCoro::Task<>(QString email, QString password)>;
    MegaAuthDialog(QWidget *parent, const AppLocalizations &l, Login login);

    bool isBusy() const { return m_busy; }
    QLineEdit *emailField() const { return m_email; }
    PasswordField *passwordField() const { return m_password; }
    QLabel *errorText() const { return m_error; }

    // The Connect button: validates, then signs in.
    QCoro::Task<> logIn();

private:
    void setBusy(bool busy);

    Login m_login;
    bool m_busy = false;
    QLineEdit *m_email;
    QLabel *m_emailError;
    PasswordField *m_password;
    QLabel *m_passwordError;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_connect;
    BusyIndicator *m_spinner;
    QString m_requiredText;
    QString m_connectText;
};
