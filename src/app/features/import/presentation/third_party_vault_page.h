#pragma once

#include "core/widgets/service_tiles_page.h"
#include "features/import/domain/third_party_provider_type.h"
#include "foundation/state/provider_container.h"

#include <QMap>
#include <QSet>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class ThirdPartyProviderTile;

// "Other Vaults": one tile per source of the import from other password managers (KeePass,
// Proton Pass, 1Password) with its connection state, connect and disconnect, and the import of
// its items into the active vault. Opened full-screen over its host without arguments.
class ThirdPartyVaultPage : public ServiceTilesPage
{
    Q_OBJECT
public:
    struct State
    {
        // The types whose action runs.
        QSet<ThirdPartyProviderType> busy;
    };

    ThirdPartyVaultPage(QWidget *host, ProviderContainer &container);
    // The entry the settings page links to.
    static ThirdPartyVaultPage *open(QWidget *host, ProviderContainer &container);

    const State &state() const { return m_state; }
    ThirdPartyProviderTile *tile(ThirdPartyProviderType type) const { return m_tiles.value(type); }

    QCoro::Task<> connectProvider(ThirdPartyProviderType type);
    QCoro::Task<> disconnectProvider(ThirdPartyProviderType type);
    QCoro::Task<> runImport(ThirdPartyProviderType type);

private:
    void render();
    void renderTexts(const AppLocalizations &l);
    void mark(ThirdPartyProviderType type, bool busy);
    // Connects or disconnects the source with the type marked busy, then asks every state again.
    QCoro::Task<> changeConnection(ThirdPartyProviderType type, bool connecting);

    ProviderContainer &m_container;
    ProviderSubscription m_status;
    State m_state;
    QMap<ThirdPartyProviderType, ThirdPartyProviderTile *> m_tiles;
};
