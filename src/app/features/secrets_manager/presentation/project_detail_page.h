#pragma once

#include "core/widgets/overlay_page.h"
#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

class PageAppBar;
class SecretsListBody;

// The secrets of one project, opened over the secrets manager. Each opening loads them anew.
class ProjectDetailPage : public OverlayPage
{
    Q_OBJECT
public:
    ProjectDetailPage(QWidget *host, ProviderContainer &container, SecretsProject project);

    static ProjectDetailPage *open(QWidget *host, ProviderContainer &container, SecretsProject project);
    SecretsListBody *body() const { return m_body; }

private:
    SecretsProject m_project;
    PageAppBar *m_bar;
    SecretsListBody *m_body;
};
