#pragma once

#include "foundation/state/state.h"

#include <QDateTime>
#include <QWidget>

class SecretsListView;

// The secrets of one list (a project's, or all of them when `projectId` is empty) as tiles, with
// "New secret" first.
class SecretsListBody : public QWidget
{
    Q_OBJECT
public:
    SecretsListBody(ProviderContainer &container, QString projectId, QWidget *parent = nullptr);

    void refresh();

private:
    void render();

    ProviderContainer &m_container;
    QString m_projectId;
    SecretsListView *m_view;
    ProviderSubscription m_watch;
};
