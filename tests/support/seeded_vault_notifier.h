#pragma once

#include "features/server_vault/domain/vault_notifier.h"

// The vault notifier started in the given loaded state (or in its initial one), for tests
// that begin with a vault already synced.
inline Override seededVaultNotifier(std::optional<VaultStateLoaded> seed)
{
    return vaultNotifierProvider.overrideWith([seed](Ref &) {
        struct Seeded : VaultNotifier
        {
            std::optional<VaultStateLoaded> seed;
            VaultState build() override
            {
                VaultNotifier::build();
                if (seed)
                    return *seed;
                return VaultStateInitial{};
            }
        };
        auto n = std::make_shared<Seeded>();
        n->seed = seed;
        return n;
    });
}
