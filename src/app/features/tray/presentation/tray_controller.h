#pragma once

#include "features/tray/domain/tray_labels.h"
#include "foundation/state/state.h"

#include <QWidget>

class TrayService;

// Shows the first-screen router unchanged and keeps the tray in step with the server vault,
// the lock and the tray setting: favourites while unlocked and loaded, the locked form
// otherwise. The tray starts after the first frame.
class TrayController : public QWidget
{
    Q_OBJECT
public:
    TrayController(ProviderContainer &container, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    ProviderContainer &container() const { return m_container; }

private:
    void maybeInit();
    void startTray();
    void syncCurrentState();
    bool trayWanted();
    TrayService &tray();

    ProviderContainer &m_container;
    QWidget *m_child;
    TrayLabels m_labels;
    bool m_settingSeen = false;
    bool m_trayStarted = false;
    ProviderSubscription m_vaultSubscription;
    ProviderSubscription m_lockSubscription;
    ProviderSubscription m_settingSubscription;
};
