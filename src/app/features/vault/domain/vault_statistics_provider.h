#pragma once

#include "features/vault/domain/vault_notifier.h"
#include "features/vault/domain/vault_statistics.h"
#include "foundation/state/not_wired.h"
#include "foundation/state/state.h"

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
// worker, given the current time. The local vault lives above this feature (standalone), so the
// application layer supplies this and the loader below.
using VaultStatisticsJob = std::function<VaultStatistics(const QDateTime &now)>;
inline const Provider<std::optional<VaultStatisticsJob>> activeVaultStatisticsJobProvider{
    notWired<std::optional<VaultStatisticsJob>>("activeVaultStatisticsJobProvider")};

// Reads the vault in use, the server vault or in local mode the local vault.
class ActiveVaultLoader
{
public:
    virtual ~ActiveVaultLoader() = default;
    // Brings the whole vault in use into its state: the local vault reads its remaining pages;
    // the server vault is whole once loaded.
    virtual QCoro::Task<> complete() = 0;
    // Reads the vault in use again: a sync of the server vault, the local vault's remaining pages.
    virtual QCoro::Task<> refresh() = 0;
};

inline const Provider<ActiveVaultLoader> activeVaultLoaderProvider{
    notWired<ActiveVaultLoader>("activeVaultLoaderProvider")};
