#pragma once

#include "features/secrets_manager/domain/secrets_models.h"
#include "foundation/state/state.h"

#include <QWidget>

class SecretsListView;

// The user's projects with "New project" first; a row opens the project's secrets.
class ProjectsTab : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectsTab(ProviderContainer &container, QWidget *parent = nullptr);

    void refresh();
    // Over which page a project's secrets open (the secrets manager page).
    void setDetailHost(QWidget *host) { m_detailHost = host; }

private:
    void render();
    QWidget *makeRow(const SecretsProject &project);
    void confirmDelete(const SecretsProject &project);

    ProviderContainer &m_container;
    SecretsListView *m_view;
    QWidget *m_detailHost = nullptr;
    ProviderSubscription m_watch;
};
