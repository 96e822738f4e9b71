#pragma once

#include "features/tray/domain/tray_labels.h"
#include "foundation/state/state.h"

#include <QWidget>

#include <memory>

class TrayService;
class VaultStoreWatch;

// Shows the first-screen router unchanged and keeps the tray in step with the vault in use,
// the lock and the tray setting: the server vault's favourites while it is unlocked and loaded,
// the locked form otherwise (and always in local mode). The tray starts after the first frame.
class TrayController : public QWidget
{
    Q_OBJECT
public:
    TrayController(ProviderContainer &container, QWidget *child, QWidget *parent = nullptr);
    ~TrayController() override;

    QWidget *child() const { return m_child; }
    ProviderContainer &container() const { return m_container; }

private:
    void maybeInit();
    void startTray();
    void syncCurrentState();
    void followVault();
    void followSession();
    bool trayWanted();
    TrayService &tray();

    ProviderContainer &m_container;
    QWidget *m_child;
    TrayLabels m_labels;
    bool m_settingSeen = false;
    bool m_trayStarted = false;
    std::unique_ptr<VaultStoreWatch> m_vaultWatch;
    ProviderSubscription m_settingSubscription;
};
