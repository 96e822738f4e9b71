#pragma once

#include "features/import/domain/third_party_vault_provider.h"
#include "foundation/state/provider.h"

#include <QMap>

#include <memory>

// Routes each operation to the source of the type asked for. The KeePass source joins the list
// once it exists (it waits for the preferences store); until then its type has no source. The
// sources live in the root container, which outlives every service built over them.
class ThirdPartyVaultService
{
public:
    explicit ThirdPartyVaultService(QList<ThirdPartyVaultProvider *> providers) : m_providers(std::move(providers)) {}

    const QList<ThirdPartyVaultProvider *> &providers() const { return m_providers; }

    QCoro::Task<> connect(ThirdPartyProviderType type, QPointer<QObject> context);
    QCoro::Task<> disconnect(ThirdPartyProviderType type);
    QCoro::Task<QList<VaultItem>> loadItems(ThirdPartyProviderType type);
    // What the source's last load could not read.
    int unreadableInLastLoad(ThirdPartyProviderType type) const { return providerFor(type).unreadableInLastLoad(); }

    // Every type in tile order; false for a type whose source is missing or fails to answer.
    QCoro::Task<QMap<ThirdPartyProviderType, bool>> connectionStatus() const;

    // The first source of the type; fails with StateError "No element" when there is none.
    ThirdPartyVaultProvider &providerFor(ThirdPartyProviderType type) const;

private:
    QList<ThirdPartyVaultProvider *> m_providers;
};

using ThirdPartyConnectionStatus = QMap<ThirdPartyProviderType, bool>;

// The three sources. The KeePass source is made once the preferences store is ready.
extern const FutureProvider<std::shared_ptr<ThirdPartyVaultProvider>> keepassProviderInstanceProvider;
extern const Provider<ThirdPartyVaultProvider> onePasswordProviderProvider;
extern const Provider<ThirdPartyVaultProvider> protonPassProviderProvider;

// Built from the three source providers and built anew when one of them changes.
extern const Provider<ThirdPartyVaultService> thirdPartyVaultServiceProvider;
// Asked again each time the page is shown and after every connect and disconnect.
extern const FutureProvider<ThirdPartyConnectionStatus> thirdPartyConnectionStatusProvider;
