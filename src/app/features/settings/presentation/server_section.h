#pragma once

#include "foundation/state/provider_container.h"

#include <QWidget>

class ServerAddressForm;
class SettingsSectionHeader;
class SettingsSwitchRow;

// The server section of the settings page: the server address form (without the certificate
// pin) and the self-signed certificate switch.
class ServerSection : public QWidget
{
    Q_OBJECT
public:
    ServerSection(ProviderContainer &container, QWidget *parent = nullptr);
    ~ServerSection() override;

private:
    void render();
    void renderSelfSigned();

    ProviderContainer &m_container;
    SettingsSectionHeader *m_header;
    ServerAddressForm *m_form;
    SettingsSwitchRow *m_selfSigned;
    ProviderSubscription m_configSubscription;
};
