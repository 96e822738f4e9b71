#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "platform/state/provider_container.h"

// The switch of the system tray icon; on until the stored choice has loaded.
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
    ProviderSubscription m_subscription;
};
