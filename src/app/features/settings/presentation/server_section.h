#pragma once

#include "features/settings/presentation/settings_widgets.h"
#include "foundation/state/provider_container.h"

class ServerAddressForm;

// The server section of the settings page: the server address form (without the certificate
// pin) and the self-signed certificate switch.
class ServerSection : public SettingsSection
{
    Q_OBJECT
public:
    ServerSection(ProviderContainer &container, QWidget *parent = nullptr);
    ~ServerSection() override;

private:
    void renderSelfSigned();

    ProviderContainer &m_container;
    ServerAddressForm *m_form;
    SettingsSwitchRow *m_selfSigned;
    ProviderSubscription m_configSubscription;
};
