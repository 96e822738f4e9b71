#pragma once

#include "features/server_vault/domain/server_vault_notifier.h"

// The vault notifier started in the given loaded state (or in its initial one), for tests
// that begin with a vault already synced.
inline Override seededServerVaultNotifier(std::optional<ServerVaultStateLoaded> seed)
{
    return serverVaultNotifierProvider.overrideWith([seed](Ref &) {
        struct Seeded : ServerVaultNotifier
        {
            std::optional<ServerVaultStateLoaded> seed;
            ServerVaultState build() override
            {
                ServerVaultNotifier::build();
                if (seed)
                    return *seed;
                return ServerVaultStateInitial{};
            }
        };
        auto n = std::make_shared<Seeded>();
        n->seed = seed;
        return n;
    });
}
