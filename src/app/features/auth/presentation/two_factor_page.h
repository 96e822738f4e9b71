#pragma once

#include "core/widgets/localized_page.h"
#include "features/auth/domain/auth_state.h"
#include "foundation/state/state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class TwoFactorForm;

// The second step of a sign-in: choose one of the offered second factors and enter its code.
// It stays while the step does: a refused code is typed again here.
class TwoFactorPage : public LocalizedPage
{
    Q_OBJECT
public:
    TwoFactorPage(ProviderContainer &container, AuthStateTwoFactorRequired state, QWidget *parent = nullptr);

    TwoFactorProvider selectedProvider() const;

protected:
    void retranslate(const AppLocalizations &l) override;

private:
    void submit();
    void render();
    void onAuthState(const AsyncValue<AuthState> &state);
    // Why the server refused the last code, in the page's language.
    QString failureText(const AppLocalizations &l) const;

    ProviderContainer &m_container;
    ProviderSubscription m_authSubscription;

    QToolButton *m_backButton;
    QLabel *m_title;
    TwoFactorForm *m_form;
    QPushButton *m_verifyButton;
    QProgressBar *m_progress;
    QString m_failure; // the code of the last refusal
};
