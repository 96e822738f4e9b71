#pragma once

#include <QDialog>

#include <optional>
#include <utility>

class AppLocalizations;
class PasswordField;
class QLabel;
class QLineEdit;

// The master password of a KeePass database file; accepted only with a non-empty password
// (white space counts), kept exactly as typed.
class KeePassAuthDialog : public QDialog
{
    Q_OBJECT
public:
    KeePassAuthDialog(QWidget *parent, const AppLocalizations &l, const QString &filePath);

    QString password() const;
    QLineEdit *field() const;
    // The Connect button: validates, then accepts.
    void submit();

private:
    PasswordField *m_password;
    QLabel *m_error;
    QString m_requiredText;
};

// The 1Password account URL and e-mail for the command-line tool's sign-in; accepted only when
// the URL (trimmed) has a scheme and the e-mail is not blank.
class OnePasswordAuthDialog : public QDialog
{
    Q_OBJECT
public:
    OnePasswordAuthDialog(QWidget *parent, const AppLocalizations &l);

    // Both trimmed.
    std::pair<QString, QString> account() const;
    QLineEdit *urlField() const { return m_url; }
    QLineEdit *emailField() const { return m_email; }
    void submit();

private:
    QLineEdit *m_url;
    QLabel *m_urlError;
    QLineEdit *m_email;
    QLabel *m_emailError;
    QString m_requiredText;
    QString m_invalidUrlText;
};

// The Proton account e-mail and password; accepted only when the e-mail (trimmed) is not blank
// and the password is not empty (white space counts).
class ProtonPassAuthDialog : public QDialog
{
    Q_OBJECT
public:
    ProtonPassAuthDialog(QWidget *parent, const AppLocalizations &l);

    // The e-mail trimmed, the password as typed.
    std::pair<QString, QString> account() const;
    QLineEdit *emailField() const { return m_email; }
    PasswordField *passwordField() const { return m_password; }
    void submit();

private:
    QLineEdit *m_email;
    QLabel *m_emailError;
    PasswordField *m_password;
    QLabel *m_passwordError;
    QString m_requiredText;
};

// The file name part of a path, after its last "/" or "\".
QString keepassFileNameOf(const QString &path);
// Whether the trimmed text parses as a URI with a scheme.
bool isAccountUrlValid(const QString &text);
