#pragma once

#include "features/vault/domain/vault_notifier.h"
#include "features/vault/domain/vault_statistics.h"
#include "platform/state/state.h"

#include <optional>

// The figures of the loaded vault, recomputed on every change of the vault state; absent while
// the vault is not loaded.
inline const Provider<std::optional<VaultStatistics>> vaultStatisticsProvider{[](Ref &ref) {
    const VaultState state = ref.watch(vaultNotifierProvider);
    if (const auto *loaded = std::get_if<VaultStateLoaded>(&state))
        return std::make_shared<std::optional<VaultStatistics>>(VaultStatistics::fromState(*loaded));
    return std::make_shared<std::optional<VaultStatistics>>();
}};
