/*
 * Declares the form that sets a master password: submit() validates the two fields, and render()
 * shows each LocalAuthState that the subscription delivers.
 */
#pragma once

#include "features/local_vault/domain/local_auth_state.h"
#include "features/local_vault/presentation/local_page_base.h"
#include "foundation/state/state.h"

class QLabel;
class QPushButton;

// Creates a new local vault protected by a master password; shows the local sign-in state.
class LocalSetupPage : public LocalPageBase
{
    Q_OBJECT
public:
    explicit LocalSetupPage(ProviderContainer &container, QWidget *parent = nullptr);

    // Compared with QString::size(), so a character outside the basic plane counts as two: four
    // emoji of that kind reach 8.
    static constexpr int kMinimumPasswordLength = 8;

    void submit();

protected:
    void retranslate(const AppLocalizations &l10n) override;

private:
    void render(const LocalAuthState &state);

    // Must outlive the page, which keeps just a reference.
    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    QString m_required, m_tooShort, m_mismatch, m_createText, m_unreadable;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_passwordLabel;
    LocalPasswordField *m_password;
    QLabel *m_passwordError;
    QLabel *m_confirmLabel;
    LocalPasswordField *m_confirm;
    QLabel *m_confirmError;
    QLabel *m_authError;
    QPushButton *m_createButton;
};
