#include "features/secrets_manager/presentation/project_detail_page.h"

#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/themed_background.h"
#include "features/secrets_manager/domain/secrets_notifiers.h"
#include "features/secrets_manager/presentation/secrets_list_body.h"

#include <QToolButton>
#include <QVBoxLayout>

ProjectDetailPage::ProjectDetailPage(QWidget *host, ProviderContainer &container, SecretsProject project)
    : OverlayPage(host), m_project(std::move(project))
{
    setObjectName(QStringLiteral("projectDetailPage"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_bar = new PageAppBar(this);
    QToolButton *refresh = m_bar->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));
    page->addWidget(m_bar);
    container.invalidate(secretsListProvider(m_project.id));
    m_body = new SecretsListBody(container, m_project.id);
    page->addWidget(new ThemedBackground(m_body, this), 1);
    connect(refresh, &QToolButton::clicked, m_body, &SecretsListBody::refresh);
    bindLocalizations(this, [this, refresh](const AppLocalizations &l) {
        m_bar->setTexts(m_project.name.isEmpty() ? l.secretsProjectUnnamed() : m_project.name, l.commonBack());
        PageAppBar::setActionText(refresh, l.secretsRefresh());
    });
}

ProjectDetailPage *ProjectDetailPage::open(QWidget *host, ProviderContainer &container, SecretsProject project)
{
    auto *page = new ProjectDetailPage(host, container, std::move(project));
    page->OverlayPage::open();
    return page;
}
