#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

// The theme choice: dark, light or following the system. Shows "Dark" until the stored
// choice has loaded; a choice is stored and then applied to the whole application.
class AppearanceSection : public SettingsSection
{
    Q_OBJECT
public:
    AppearanceSection(ProviderContainer &container, QWidget *parent = nullptr);
    SettingsChoiceList *choices() const { return m_choices; }

private:
    void render();

    ProviderContainer &m_container;
    SettingsChoiceList *m_choices;
    ProviderSubscription m_subscription;
};
