#pragma once

#include "features/vault/domain/vault_notifier.h"
#include "features/vault/domain/vault_statistics.h"
#include "platform/state/state.h"

#include <QCoroTask>

#include <functional>
#include <optional>

// The figures of the loaded vault, recomputed on every change of the vault state; absent while
// the vault is not loaded.
inline const Provider<std::optional<VaultStatistics>> vaultStatisticsProvider{[](Ref &ref) {
    const VaultState state = ref.watch(vaultNotifierProvider);
    if (const auto *loaded = std::get_if<VaultStateLoaded>(&state))
        return std::make_shared<std::optional<VaultStatistics>>(VaultStatistics::fromState(*loaded));
    return std::make_shared<std::optional<VaultStatistics>>();
}};

// How to count the figures of the vault in use, from a snapshot of it taken when the vault
// changed: the server vault's, or in local mode the local vault's (which has no organisations,
// collections or files: those count zero). Absent while no vault is loaded. Counting runs on a
// worker, given the current time. The local vault lives above this feature (standalone), which
// defines this and the two below.
using VaultStatisticsJob = std::function<VaultStatistics(const QDateTime &now)>;
std::shared_ptr<std::optional<VaultStatisticsJob>> makeActiveVaultStatisticsJob(Ref &ref);
inline const Provider<std::optional<VaultStatisticsJob>> activeVaultStatisticsJobProvider{makeActiveVaultStatisticsJob};
// Brings the whole vault in use into its state: the local vault reads its remaining pages; the
// server vault is whole once loaded.
QCoro::Task<> completeActiveVault(ProviderContainer *container);
// Reads the vault in use again: a sync of the server vault, the local vault's remaining pages.
QCoro::Task<> refreshActiveVault(ProviderContainer *container);
