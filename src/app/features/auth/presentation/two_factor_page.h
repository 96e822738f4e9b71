#pragma once

#include "core/widgets/localized_page.h"
#include "features/auth/domain/auth_state.h"
#include "platform/state/state.h"

#include <QList>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

// The second step of a sign-in: choose one of the offered second factors and enter its code.
class TwoFactorPage : public LocalizedPage
{
    Q_OBJECT
public:
    TwoFactorPage(ProviderContainer &container, AuthStateTwoFactorRequired state, QWidget *parent = nullptr);

    TwoFactorProvider selectedProvider() const { return m_selected; }
    static QString providerLabel(const AppLocalizations &l, TwoFactorProvider provider);
    static QString providerDescription(const AppLocalizations &l, TwoFactorProvider provider);

protected:
    void retranslate(const AppLocalizations &l) override;

private:
    void selectProvider(TwoFactorProvider provider);
    void submit();
    void render();
    void onAuthState(const AsyncValue<AuthState> &state);

    ProviderContainer &m_container;
    const AuthStateTwoFactorRequired m_state;
    TwoFactorProvider m_selected;
    ProviderSubscription m_authSubscription;

    QToolButton *m_backButton;
    QLabel *m_title;
    QLabel *m_methodLabel;
    QButtonGroup *m_chips;
    QList<QPushButton *> m_chipButtons;
    QLabel *m_descriptionIcon;
    QLabel *m_description;
    QWidget *m_codeSection;
    QLabel *m_codeLabel;
    QLineEdit *m_codeField;
    QCheckBox *m_rememberDevice;
    QPushButton *m_verifyButton;
    QProgressBar *m_progress;
};
