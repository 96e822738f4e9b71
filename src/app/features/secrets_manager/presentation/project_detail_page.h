#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

class SecretsListBody;

// The secrets of one project, opened over the secrets manager. Each opening loads them anew.
class ProjectDetailPage : public AppBarPage
{
    Q_OBJECT
public:
    ProjectDetailPage(QWidget *host, ProviderContainer &container, SecretsProject project);

    static ProjectDetailPage *open(QWidget *host, ProviderContainer &container, SecretsProject project);
    SecretsListBody *body() const { return m_body; }

private:
    SecretsProject m_project;
    SecretsListBody *m_body;
};
