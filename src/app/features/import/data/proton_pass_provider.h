#pragma once

#include "features/import/domain/third_party_vault_provider.h"

// The Proton Pass source until its sign-in and item reading exist: never connected, and every
// action fails with "Proton Pass not connected". The real source replaces it behind
// protonPassProviderProvider.
class ProtonPassProvider : public IThirdPartyVaultProvider
{
public:
    ThirdPartyProviderType type() const override { return ThirdPartyProviderType::protonPass; }
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<> connect(QPointer<QObject> context) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<QList<VaultItem>> loadItems() override;
};
