#include "features/server_vault/domain/vault_wiring.h"

#include "features/server_vault/domain/server_vault_notifier_session.h"

std::vector<Override> vaultWiring()
{
    return {
        vaultSessionProvider.overrideWith(makeServerVaultNotifierSession),
    };
}
