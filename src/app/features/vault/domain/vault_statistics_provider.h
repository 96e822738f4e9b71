#pragma once

#include "features/vault/domain/vault_statistics.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/state/state.h"

#include <optional>

// How to count the figures of the vault in use (the server vault's, or in local mode the local
// vault's, which has no organisations, collections or files: those count zero) from a snapshot
// taken when it changed; absent while no vault is loaded.
inline const Provider<std::optional<VaultStatisticsJob>> vaultStatisticsJobProvider{[](Ref &ref) {
    return std::make_shared<std::optional<VaultStatisticsJob>>(ref.watch(vaultStoreProvider).watchStatistics(ref));
}};
