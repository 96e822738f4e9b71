#pragma once

#include "features/auth/data/two_factor_provider.h"

#include <QList>
#include <QWidget>

class AppLocalizations;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The fields of a second sign-in step: the offered second factors to choose from (chips, when
// there are several), what the chosen one asks for, its code and the remember-device box. The
// sign-in page and every other sign-in (such as the move of a local vault to a server) use it,
// so the step reads and works the same wherever it is met.
class TwoFactorForm : public QWidget
{
    Q_OBJECT
public:
    // `providers` is never empty, in the server's order.
    TwoFactorForm(QList<TwoFactorProvider> providers, TwoFactorProvider selected, QWidget *parent = nullptr);

    static QString providerLabel(const AppLocalizations &l, TwoFactorProvider provider);
    static QString providerDescription(const AppLocalizations &l, TwoFactorProvider provider);

    TwoFactorProvider selectedProvider() const { return m_selected; }
    QString code() const;
    bool rememberDevice() const;
    // False for a factor this application cannot answer with a typed code (a security key).
    bool takesCode() const { return m_selected != TwoFactorProvider::WebAuthn; }
    QLineEdit *codeField() const { return m_codeField; }

    // The code was refused: it is typed again from the start.
    void clearCode();
    // Why the last code was refused, under the field until the next input or another factor;
    // nothing with an empty text.
    void showError(const QString &text);
    QString error() const;
    void setBusy(bool busy);
    void retranslate(const AppLocalizations &l);

Q_SIGNALS:
    // Return in the code field.
    void submitRequested();
    void providerChanged(TwoFactorProvider provider);

private:
    void selectProvider(TwoFactorProvider provider);

    const QList<TwoFactorProvider> m_providers;
    TwoFactorProvider m_selected;
    bool m_busy = false;
    QLabel *m_methodLabel;
    QButtonGroup *m_chips;
    QList<QPushButton *> m_chipButtons;
    QLabel *m_descriptionIcon;
    QLabel *m_description;
    QWidget *m_codeSection;
    QLabel *m_codeLabel;
    QLineEdit *m_codeField;
    QLabel *m_error;
    QCheckBox *m_rememberDevice;
};
