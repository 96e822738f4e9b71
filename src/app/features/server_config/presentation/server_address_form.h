#pragma once

#include "features/server_config/data/connectivity_result.h"
#include "foundation/state/provider_container.h"

#include <QWidget>

#include <optional>

class ConnectivityPanel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ServerUrlField;

// The form that says where the server is, shared by the first set-up and the settings: the
// internal address with the servers found on the LAN, the external address, a connectivity test
// that makes the faster reachable address the active one, and saving. Both addresses are checked
// before a test or a save, and each invalid one says so under it. The fields start from the
// configuration as it is when the form opens; nothing is stored until the user saves.
class ServerAddressForm : public QWidget
{
    Q_OBJECT
public:
    enum class Kind {
        // The first set-up: the certificate pin is asked for and saved with the addresses (an
        // emptied field removes it), and a failed save is told under the save button.
        Setup,
        // The settings: the addresses only, the pin stays as it is; a failed save is told in a
        // snack bar.
        Settings,
    };

    // parent must sit below a LocalizationScope.
    ServerAddressForm(ProviderContainer &container, Kind kind, QWidget *parent);
    ~ServerAddressForm() override;

    bool isTesting() const { return m_testing; }
    bool isSaving() const { return m_saving; }
    // The field a keyboard user starts on.
    QWidget *firstField() const;

    void testConnectivity();
    void save();

private:
    void buildPin();
    bool validate();
    void render();
    void saveFinished(std::exception_ptr failure);

    ProviderContainer &m_container;
    const Kind m_kind;
    std::optional<ConnectivityResult> m_result;
    bool m_testing = false;
    bool m_saving = false;
    QString m_saveError;

    ServerUrlField *m_internalUrl;
    ServerUrlField *m_externalUrl;
    QLabel *m_pinLabel = nullptr;
    QPlainTextEdit *m_pin = nullptr;
    QToolButton *m_pinClear = nullptr;
    QLabel *m_pinError = nullptr;
    QLabel *m_pinHelp = nullptr;
    QPushButton *m_testButton;
    ConnectivityPanel *m_panel;
    QPushButton *m_saveButton;
    QLabel *m_saveErrorLabel = nullptr;
};
