#pragma once

#include "core/services/app_detection_service.h"
#include "foundation/state/provider_container.h"

#include <QFrame>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The card of the remote-control applications section: one row per application with where it
// was found and whether it is installed, a menu to set or clear the user's own path, and
// "Refresh detection" at the end. Everything shown comes from the detection results.
class RemoteControlAppsCard : public QFrame
{
    Q_OBJECT
public:
    explicit RemoteControlAppsCard(ProviderContainer &container, QWidget *parent = nullptr);

    // Asks for a program and stores it as the scheme's path; a cancelled dialog stores nothing,
    // and a file the launcher could not start is refused with a message saying why.
    void pickPath(const QString &scheme);
    void clearPath(const QString &scheme);
    void refresh();

private:
    QCoro::Task<> pickAndStorePath(QString scheme);
    QCoro::Task<> storePath(QString scheme, QString path);
    void render();
    QWidget *statusRow(const AppInstallStatus &status);

    ProviderContainer &m_container;
    QVBoxLayout *m_rows;
    ProviderSubscription m_subscription;
};
