#include "features/import/data/proton_pass_provider.h"

#include "core/errors.h"
#include "features/import/domain/third_party_vault_service.h"

namespace {

StateError notConnected()
{
    return StateError(QStringLiteral("Proton Pass not connected"));
}

} // namespace

QCoro::Task<bool> ProtonPassProvider::isConnected()
{
    co_return false;
}

QCoro::Task<> ProtonPassProvider::connect(QPointer<QObject>)
{
    throw notConnected();
    co_return;
}

QCoro::Task<> ProtonPassProvider::disconnect()
{
    co_return;
}

QCoro::Task<QList<VaultItem>> ProtonPassProvider::loadItems()
{
    throw notConnected();
    co_return {};
}

const Provider<IThirdPartyVaultProvider> protonPassProviderProvider{
    [](Ref &) -> std::shared_ptr<IThirdPartyVaultProvider> { return std::make_shared<ProtonPassProvider>(); }};
