/*
 * Declares the page on which a new local vault gets its master password. The password is entered
 * twice, and each entry has an error label of its own, apart from the one for sign-in errors. The
 * sign-in state comes in through render(), and texts through retranslate(), the hook of the base
 * class.
 */
#pragma once

#include "features/standalone/domain/standalone_auth_state.h"
#include "features/standalone/presentation/standalone_page_base.h"
#include "foundation/state/state.h"

class QLabel;
class QPushButton;

// Creates a new local vault protected by a master password; shows the local sign-in state.
class StandaloneSetupPage : public StandalonePageBase
{
    Q_OBJECT
public:
    explicit StandaloneSetupPage(ProviderContainer &container, QWidget *parent = nullptr);

    // The too-short message in StandaloneTexts spells this 8 out, so the two have to be changed
    // together.
    static constexpr int kMinimumPasswordLength = 8;

    void submit();

protected:
    void retranslate(const AppLocalizations &l10n) override;

private:
    void render(const StandaloneAuthState &state);

    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    QString m_required, m_tooShort, m_mismatch, m_createText, m_unreadable;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_passwordLabel;
    StandalonePasswordField *m_password;
    QLabel *m_passwordError;
    QLabel *m_confirmLabel;
    StandalonePasswordField *m_confirm;
    QLabel *m_confirmError;
    QLabel *m_authError;
    QPushButton *m_createButton;
};
