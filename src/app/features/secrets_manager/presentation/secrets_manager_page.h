#pragma once

#include "core/widgets/app_bar_page.h"
#include "foundation/state/state.h"

class MachineAccountsTab;
class ProjectsTab;
class QTabWidget;
class SecretsListBody;

// "Secrets Manager": projects, all secrets and machine accounts in three tabs. Opened over another
// page without arguments; each opening fetches the lists anew.
class SecretsManagerPage : public AppBarPage
{
    Q_OBJECT
public:
    SecretsManagerPage(QWidget *host, ProviderContainer &container);

    static SecretsManagerPage *open(QWidget *host, ProviderContainer &container);

    QTabWidget *tabs() const { return m_tabs; }
    ProjectsTab *projectsTab() const { return m_projects; }
    SecretsListBody *allSecretsTab() const { return m_allSecrets; }
    MachineAccountsTab *machineAccountsTab() const { return m_machineAccounts; }
    // Reloads the list of the current tab.
    void refreshCurrent();

private:
    QTabWidget *m_tabs;
    ProjectsTab *m_projects;
    SecretsListBody *m_allSecrets;
    MachineAccountsTab *m_machineAccounts;
};
