#pragma once

#include "features/auth/data/two_factor_provider.h"
#include "features/server_config/data/connectivity_result.h"
#include "foundation/state/provider_container.h"

#include <QDialog>

#include <QCoroTask>

#include <optional>

class AppLocalizations;

class ConnectivityPanel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TwoFactorForm;

// Asks for the server (with a connectivity check of the address typed) and the account the local
// vault moves to, runs the migration with its progress, and closes on success (the application
// then switches to server mode). An account with a second factor gets the sign-in's two-factor
// step in place of the account fields; a refused code is typed again there. A failure stays on
// screen with the number of items that had already reached the server.
class LocalMigrationDialog : public QDialog
{
    Q_OBJECT
public:
    LocalMigrationDialog(ProviderContainer &container, QWidget *parent);

    bool isRunning() const { return m_running; }
    // Not while the migration runs: it cannot stop half-way without leaving items behind.
    void reject() override;

Q_SIGNALS:
    // The migration ended with the vault in server mode.
    void migrated();

private:
    QCoro::Task<> startMigration();
    QCoro::Task<> runMigration(std::optional<TwoFactorProvider> secondFactor);
    void showSecondFactor(const QList<TwoFactorProvider> &providers);
    void retranslate(const AppLocalizations &l);
    void checkConnectivity();
    void renderConnectivity();
    void setRunning(bool running);
    void showError(const QString &text);

    ProviderContainer &m_container;
    QLabel *m_heading;
    QWidget *m_account;
    TwoFactorForm *m_twoFactor = nullptr;
    QLineEdit *m_url;
    QPushButton *m_check;
    ConnectivityPanel *m_connectivity;
    std::optional<ConnectivityResult> m_connectivityResult;
    bool m_checking = false;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_progressText;
    QProgressBar *m_progress;
    QLabel *m_error;
    QPushButton *m_migrate;
    QPushButton *m_cancel;
    bool m_running = false;
};
