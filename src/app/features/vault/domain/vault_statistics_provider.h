#pragma once

#include "features/vault/domain/vault_notifier.h"
#include "features/vault/domain/vault_statistics.h"
#include "platform/state/state.h"

#include <QCoroTask>

#include <optional>

// The figures of the loaded vault, recomputed on every change of the vault state; absent while
// the vault is not loaded.
inline const Provider<std::optional<VaultStatistics>> vaultStatisticsProvider{[](Ref &ref) {
    const VaultState state = ref.watch(vaultNotifierProvider);
    if (const auto *loaded = std::get_if<VaultStateLoaded>(&state))
        return std::make_shared<std::optional<VaultStatistics>>(VaultStatistics::fromState(*loaded));
    return std::make_shared<std::optional<VaultStatistics>>();
}};

// The figures of the vault in use, counted with the same definitions: the server vault's, or in
// local mode the local vault's (which has no organisations, collections or files: those count
// zero). The local vault lives above this feature (standalone), which defines these three.
std::shared_ptr<std::optional<VaultStatistics>> makeActiveVaultStatistics(Ref &ref);
inline const Provider<std::optional<VaultStatistics>> activeVaultStatisticsProvider{makeActiveVaultStatistics};
// Brings the whole vault in use into its state: the local vault reads its remaining pages; the
// server vault is whole once loaded.
QCoro::Task<> completeActiveVault(ProviderContainer *container);
// Reads the vault in use again: a sync of the server vault, the local vault's remaining pages.
QCoro::Task<> refreshActiveVault(ProviderContainer *container);
