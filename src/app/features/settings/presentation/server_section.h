#pragma once

#include "features/server_config/data/connectivity_result.h"
#include "platform/state/provider_container.h"

#include <QWidget>

#include <optional>

class ConnectivityPanel;
class QPushButton;
class ServerUrlField;
class SettingsSectionHeader;
class SettingsSwitchRow;

// The server section of the settings page: the two server addresses with servers found on the
// LAN, a connectivity test that makes the faster address the active one, saving, and the
// self-signed certificate switch. The fields start from the configuration as it is when the
// section opens; nothing is stored until the user saves.
class ServerSection : public QWidget
{
    Q_OBJECT
public:
    ServerSection(ProviderContainer &container, QWidget *parent = nullptr);
    ~ServerSection() override;

    bool isTesting() const { return m_testing; }
    bool isSaving() const { return m_saving; }

    void testConnectivity();
    void saveServer();

private:
    bool validate();
    void render();
    void renderSelfSigned();

    ProviderContainer &m_container;
    std::optional<ConnectivityResult> m_result;
    bool m_testing = false;
    bool m_saving = false;

    SettingsSectionHeader *m_header;
    ServerUrlField *m_internalUrl;
    ServerUrlField *m_externalUrl;
    QPushButton *m_testButton;
    ConnectivityPanel *m_panel;
    QPushButton *m_saveButton;
    SettingsSwitchRow *m_selfSigned;
    ProviderSubscription m_configSubscription;
};
