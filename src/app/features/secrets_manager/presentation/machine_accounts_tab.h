#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QLabel;
class SecretsListView;

// The machine accounts: how a headless system calls the server, "New machine account", and one
// row per account with enable/disable and delete.
class MachineAccountsTab : public QWidget
{
    Q_OBJECT
public:
    explicit MachineAccountsTab(ProviderContainer &container, QWidget *parent = nullptr);

    void refresh();
    // The creation dialog, then the token dialog for what it created.
    void showNewAccountDialog();
    void showTokenDialog(const QString &token);

    // The row's second line: prefix, expiry, last use and the all-projects mark, joined by " · ".
    static QString subtitle(const MachineAccount &account, const AppLocalizations &l);
    // What the usage card shows after the header name: the form of a token, not a usable one.
    static QString tokenPlaceholder();

private:
    void render();
    QCoro::Task<> createAccount();
    QWidget *makeRow(const MachineAccount &account);

    ProviderContainer &m_container;
    SecretsListView *m_view;
    QLabel *m_hint;
    ProviderSubscription m_watch;
};
