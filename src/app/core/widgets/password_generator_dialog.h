#pragma once

#include "core/widgets/password_generator.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class AppLocalizations;

// Makes a random password from chosen character classes, shows its strength, copies it, and
// hands the chosen one back. Every change of an option makes a new password. Its visible texts
// are fixed Italian in every language; the accessible names follow the interface language.
class PasswordGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    // Puts a secret on the clipboard (and takes it away again later).
    using CopyAction = std::function<void(const QString &)>;

    static constexpr int kCopiedMarkMs = 2000;

    explicit PasswordGeneratorDialog(CopyAction copy, QWidget *parent = nullptr);

    // Opens over parent without blocking; onChosen gets the password of "Usa password". Closing
    // it any other way gives nothing.
    static PasswordGeneratorDialog *ask(QWidget *parent, CopyAction copy, std::function<void(QString)> onChosen);

    QString password() const { return m_password; }
    PasswordOptions options() const { return m_options; }
    bool isCopied() const { return m_copied; }

Q_SIGNALS:
    void passwordChosen(const QString &password);

private:
    void buildUi();
    QPushButton *chip(const char *objectName, const QString &label, bool PasswordOptions::*option);
    void renderTexts(const AppLocalizations &l);
    void regenerate();
    void copy();
    void setCopied(bool copied);
    void render();

    CopyAction m_copy;
    PasswordOptions m_options;
    QString m_password;
    bool m_copied = false;

    QLabel *m_passwordText = nullptr;
    QToolButton *m_copyButton = nullptr;
    QToolButton *m_regenerateButton = nullptr;
    QProgressBar *m_strengthBar = nullptr;
    QLabel *m_strengthText = nullptr;
    const AppLocalizations *m_l = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_lengthText = nullptr;
    QSlider *m_lengthSlider = nullptr;
    QList<QPair<QPushButton *, bool PasswordOptions::*>> m_chips;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_useButton = nullptr;
    QTimer *m_copiedTimer = nullptr;
};
