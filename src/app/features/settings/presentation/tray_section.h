#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

class QLabel;

// The switch of the system tray icon; on until the stored choice has loaded. On a desktop
// without a tray host a line under it says why no icon shows; the choice is kept for a
// desktop that has one.
class TraySection : public SettingsSection
{
    Q_OBJECT
public:
    TraySection(ProviderContainer &container, QWidget *parent = nullptr);
    SettingsSwitchRow *row() const { return m_row; }

private:
    void render();

    ProviderContainer &m_container;
    SettingsSwitchRow *m_row;
    QLabel *m_unavailable;
    ProviderSubscription m_subscription;
};
