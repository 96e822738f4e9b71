#include "features/vault_modes/data/vault_modes_wiring.h"

#include "features/local_vault/domain/local_vault_store.h"
#include "features/local_vault/domain/server_mode_switch.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault_modes/domain/vault_mode.h"

#include <QPointer>

namespace {

// The local vault's store in local mode, the server vault's otherwise (also while the mode is
// still being read, or none was chosen yet). The provider is built again when the mode changes.
std::shared_ptr<VaultStore> makeVaultStoreForMode(Ref &ref)
{
    const std::optional<std::optional<VaultMode>> mode = ref.watch(vaultModeProvider).valueOrNull();
    if (mode && *mode == VaultMode::Local)
        return makeLocalVaultStore(ref);
    return makeServerVaultStore(ref);
}

class ContainerServerModeSwitch : public ServerModeSwitch
{
public:
    explicit ContainerServerModeSwitch(ProviderContainer &container) : m_container(&container) {}

    QCoro::Task<> switchToServer() override
    {
        if (!m_container)
            co_return;
        QCoro::Task<> switching = switchVaultMode(*m_container, VaultMode::Server);
        co_await switching;
    }

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::vector<Override> vaultModesWiring()
{
    return {
        vaultStoreProvider.overrideWith(makeVaultStoreForMode),
        serverModeSwitchProvider.overrideWith([](Ref &ref) -> std::shared_ptr<ServerModeSwitch> {
            return std::make_shared<ContainerServerModeSwitch>(ref.container());
        }),
    };
}
