/*
 * Builds the page with its three tabs and routes every refresh to the tab in front. The
 * constructor first invalidates the stored lists, then creates the tabs, and last binds the texts,
 * which are set again whenever the localization callback runs. The refresh button and the keyboard
 * shortcut share refreshCurrent, which passes the request on to the current tab.
 */
#include "features/secrets_manager/presentation/secrets_manager_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/machine_accounts_tab.h"
#include "features/secrets_manager/presentation/projects_tab.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"

#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

SecretsManagerPage::SecretsManagerPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("secretsManagerPage"))
{
    QToolButton *refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));

    // The lists of an earlier opening are not shown again: each opening asks the server.
    container.invalidate(secretsProjectsProvider);
    // The empty project id is the key that the all-secrets tab below uses. That tab starts to
    // listen in its constructor, so the invalidation has to come before the tabs are made.
    container.invalidate(secretsListProvider(QString()));
    container.invalidate(machineAccountsProvider);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("secretsTabs"));
    m_tabs->setDocumentMode(true);
    m_projects = new ProjectsTab(container);
    m_projects->setDetailHost(this);
    m_allSecrets = new SecretsListBody(container, QString());
    m_allSecrets->setObjectName(QStringLiteral("allSecretsTab"));
    m_machineAccounts = new MachineAccountsTab(container);
    // The order of these calls fixes the indexes 0, 1 and 2, on which the titles and icons below
    // and the cases in refreshCurrent rely; a moved or added tab means changing all of them. The
    // titles stay empty until the localization callback sets them.
    m_tabs->addTab(m_projects, QString());
    m_tabs->addTab(m_allSecrets, QString());
    m_tabs->addTab(m_machineAccounts, QString());
    setBody(m_tabs);

    connect(refresh, &QToolButton::clicked, this, &SecretsManagerPage::refreshCurrent);
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, &SecretsManagerPage::refreshCurrent);
    bindLocalizations(this, [this, refresh](const AppLocalizations &l) {
        bar()->setTexts(l.secretsManagerTitle(), l.commonBack());
        PageAppBar::setActionText(refresh, l.secretsRefresh());
        // Read inside the callback, so each run draws the icons in the colour of the scheme then
        // in force.
        const QColor iconColour = AppTheme::scheme().onSurfaceVariant;
        const QStringList titles{l.secretsProjectsTab(), l.secretsAllSecretsTab(), l.secretsMachineAccountsTab()};
        const QStringList icons{QStringLiteral("folder"), QStringLiteral("key"), QStringLiteral("chip")};
        for (int i = 0; i < 3; ++i) {
            m_tabs->setTabText(i, titles[i]);
            m_tabs->setTabIcon(i, SvgIcon::icon(icons[i], iconColour, 18));
        }
    });
}

SecretsManagerPage *SecretsManagerPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<SecretsManagerPage>(host, container);
}

void SecretsManagerPage::refreshCurrent()
{
    switch (m_tabs->currentIndex()) {
    case 0: m_projects->refresh(); break;
    case 1: m_allSecrets->refresh(); break;
    // Stands for index 2, the machine accounts tab.
    default: m_machineAccounts->refresh(); break;
    }
}
