#pragma once

#include "features/server_config/data/connectivity_result.h"
#include "platform/state/provider_container.h"

#include <QWidget>

#include <optional>

class ConnectivityPanel;
class ServerUrlField;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// Where the server is: the two base URLs, servers found on the LAN, a certificate pin, a
// connectivity test that picks the faster URL, and saving. Shown while no URL is configured.
class ServerSetupPage : public QWidget
{
    Q_OBJECT
public:
    // parent must sit below a LocalizationScope.
    ServerSetupPage(ProviderContainer &container, QWidget *parent);
    ~ServerSetupPage() override;

private:
    void testConnectivity();
    void save();
    bool validate();
    void render();
    void renderPanel();

    ProviderContainer &m_container;
    std::optional<ConnectivityResult> m_result;
    bool m_testing = false;
    bool m_saving = false;
    bool m_validated = false;
    QString m_saveError;

    QLabel *m_title;
    QLabel *m_sectionLabel;
    ServerUrlField *m_internalUrl;
    ServerUrlField *m_externalUrl;
    QLabel *m_pinLabel;
    QPlainTextEdit *m_pin;
    QToolButton *m_pinClear;
    QLabel *m_pinError;
    QLabel *m_pinHelp;
    QPushButton *m_testButton;
    ConnectivityPanel *m_panel;
    QPushButton *m_saveButton;
    QLabel *m_saveErrorLabel;
};
