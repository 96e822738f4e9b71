#pragma once

#include "core/widgets/connection_tile.h"
#include "features/import/domain/third_party_provider_type.h"

class AppLocalizations;
class QPushButton;

// The card of one import source: icon, name and connection state; Connect or Disconnect (a
// spinner while its action runs); and, once connected, "Import items".
class ThirdPartyProviderTile : public ConnectionTile
{
    Q_OBJECT
public:
    ThirdPartyProviderTile(ThirdPartyProviderType type, QWidget *parent = nullptr);

    ThirdPartyProviderType type() const { return m_type; }
    void renderTexts(const AppLocalizations &l);

Q_SIGNALS:
    void importRequested();

protected:
    void renderColours() override;

private:
    ThirdPartyProviderType m_type;
    QPushButton *m_import;
};
