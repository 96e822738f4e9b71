/*
 * Declares the unlock screen of the local vault: LocalAuthState values go through render(), texts
 * through retranslate(), and submit() and switchToServer() are its two actions.
 */
#pragma once

#include "features/local_vault/domain/local_auth_state.h"
#include "features/local_vault/presentation/local_page_base.h"
#include "foundation/state/state.h"

#include <QCoroTask>

class QLabel;
class QPushButton;

// Unlocks the existing local vault; also offers the switch to server mode.
class LocalLoginPage : public LocalPageBase
{
    Q_OBJECT
public:
    explicit LocalLoginPage(ProviderContainer &container, QWidget *parent = nullptr);

    void submit();
    // A coroutine: the call can return its task before the switch has finished.
    QCoro::Task<> switchToServer();

protected:
    void retranslate(const AppLocalizations &l10n) override;
    void showEvent(QShowEvent *event) override;

private:
    void render(const LocalAuthState &state);

    // Kept as a reference, so the container has to outlive the page.
    ProviderContainer &m_container;
    ProviderSubscription m_subscription;
    QString m_required, m_incorrect, m_unlockText, m_unreadable;
    bool m_emptySubmitted = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_passwordLabel;
    LocalPasswordField *m_password;
    QLabel *m_passwordError;
    QPushButton *m_unlockButton;
    QPushButton *m_switchButton;
};
