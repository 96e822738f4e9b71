/*
 * Sets up a page for one project: an app bar with a refresh button above a SecretsListBody that is
 * bound to the project's id.
 */
#include "features/secrets_manager/presentation/project_detail_page.h"

#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"

#include <QToolButton>

ProjectDetailPage::ProjectDetailPage(QWidget *host, ProviderContainer &container, SecretsProject project)
    : AppBarPage(host, QStringLiteral("projectDetailPage")), m_project(std::move(project))
{
    QToolButton *refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));
    // The provider's earlier state for this project is discarded before the body is created, so
    // that the body does not start from it.
    container.invalidate(secretsListProvider(m_project.id));
    m_body = new SecretsListBody(container, m_project.id);
    setBody(m_body);
    connect(refresh, &QToolButton::clicked, m_body, &SecretsListBody::refresh);
    bindLocalizations(this, [this, refresh](const AppLocalizations &l) {
        // The title comes from the page's own copy of the project, with a substitute text for an
        // empty name.
        bar()->setTexts(m_project.name.isEmpty() ? l.secretsProjectUnnamed() : m_project.name, l.commonBack());
        PageAppBar::setActionText(refresh, l.secretsRefresh());
    });
}

ProjectDetailPage *ProjectDetailPage::open(QWidget *host, ProviderContainer &container, SecretsProject project)
{
    return openOver<ProjectDetailPage>(host, container, std::move(project));
}
