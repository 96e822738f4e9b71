#pragma once

#include "core/widgets/localized_page.h"
#include "foundation/state/state.h"

class PasswordField;
class QLabel;
class QProgressBar;
class QPushButton;

// Shown while signed in and locked: unlock with the master password, or sign out.
class LockScreen : public LocalizedPage
{
    Q_OBJECT
public:
    explicit LockScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }

protected:
    void retranslate(const AppLocalizations &l) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> unlock();
    // Signs out, after saying what stays unsent when something does.
    QCoro::Task<> signOut();
    QCoro::Task<> leaveAccount();
    void setBusy(bool busy);
    void setError(bool failed);

    ProviderContainer &m_container;
    bool m_busy = false;
    bool m_failed = false;

    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_passwordLabel;
    PasswordField *m_passwordField;
    QLabel *m_error;
    QPushButton *m_unlockButton;
    QProgressBar *m_progress;
    QPushButton *m_signOutButton;
};
