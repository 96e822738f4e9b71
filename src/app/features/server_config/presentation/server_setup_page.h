#pragma once

#include "foundation/state/provider_container.h"

#include <QWidget>

class QLabel;
class ServerAddressForm;

// Where the server is, shown while no URL is configured: a title over the server address form
// with the certificate pin. A configured address is tested as the page opens.
class ServerSetupPage : public QWidget
{
    Q_OBJECT
public:
    // parent must sit below a LocalizationScope.
    ServerSetupPage(ProviderContainer &container, QWidget *parent);
    ~ServerSetupPage() override;

private:
    void render();

    QLabel *m_title;
    QLabel *m_sectionLabel;
    ServerAddressForm *m_form;
};
