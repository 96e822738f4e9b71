#pragma once

#include "core/widgets/localized_page.h"
#include "features/auth/domain/auth_state.h"
#include "foundation/state/state.h"

class PasswordField;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// Sign-in with the master password (or a passkey) in server mode. It only calls the sign-in
// state's operations; the router replaces it when that state moves on.
class LoginPage : public LocalizedPage
{
    Q_OBJECT
public:
    explicit LoginPage(ProviderContainer &container, QWidget *parent = nullptr);

    static QString localizeError(const AppLocalizations &l, const AuthStateError &error);

Q_SIGNALS:
    // The settings button: the shell opens the settings page over this one.
    void settingsRequested();

protected:
    void retranslate(const AppLocalizations &l) override;

private:
    void loadSavedCredentials();
    void submit();
    void loginWithPasskey();
    bool validate();
    void render();
    void renderFailureNote();
    static std::optional<AuthStateError> lastingFailure(const AsyncValue<AuthState> &state);
    void onAuthState(const AsyncValue<AuthState> &state);

    ProviderContainer &m_container;
    ProviderSubscription m_authSubscription;
    bool m_passkeySupported = false;

    QToolButton *m_settingsButton;
    QLabel *m_emailLabel;
    QLineEdit *m_emailField;
    QLabel *m_emailError;
    QLabel *m_passwordLabel;
    PasswordField *m_passwordField;
    QLabel *m_passwordError;
    QCheckBox *m_rememberBox;
    QPushButton *m_signInButton;
    QProgressBar *m_progress;
    QLabel *m_failureNote;
    QPushButton *m_passkeyButton;
};
