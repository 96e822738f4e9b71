#include "features/vault/domain/vault_session_end.h"

#include "features/server_vault/domain/vault_notifier.h"

void onVaultSessionEnd(Ref &ref, std::function<void()> ended)
{
    auto subscription = std::make_shared<ProviderSubscription>(
        ref.container().listen(vaultNotifierProvider, [ended](const VaultState &state) {
            if (std::holds_alternative<VaultStateInitial>(state))
                ended();
        }));
    ref.onDispose([subscription] { subscription->close(); });
}
