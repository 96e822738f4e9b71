/*
 * Finds the source for a requested type and passes connecting, disconnecting and loading on to it,
 * and builds the providers that supply this service and the connection status. The service holds
 * plain pointers to the sources and does not own them.
 */
#include "features/import/domain/third_party_vault_service.h"

#include "core/errors.h"

// With no source of this type, providerFor() throws inside the coroutine, so the StateError
// reaches the caller when it awaits the task.
QCoro::Task<> ThirdPartyVaultService::connect(ThirdPartyProviderType type, QPointer<QObject> context)
{
    QCoro::Task<> connecting = providerFor(type).connect(context);
    co_await connecting;
}

QCoro::Task<> ThirdPartyVaultService::disconnect(ThirdPartyProviderType type)
{
    QCoro::Task<> disconnecting = providerFor(type).disconnect();
    co_await disconnecting;
}

QCoro::Task<QList<VaultItem>> ThirdPartyVaultService::loadItems(ThirdPartyProviderType type)
{
    QCoro::Task<QList<VaultItem>> loading = providerFor(type).loadItems();
    co_return co_await loading;
}

QCoro::Task<ThirdPartyConnectionStatus> ThirdPartyVaultService::connectionStatus() const
{
    ThirdPartyConnectionStatus status;
    for (const ThirdPartyProviderType type : kThirdPartyProviderTypes) {
        bool connected = false;
        // The try stands inside the loop so that one failing source does not cost the others their
        // answer; it also catches the StateError for a type without a source.
        try {
            QCoro::Task<bool> asking = providerFor(type).isConnected();
            connected = co_await asking;
        } catch (...) {
            connected = false;
        }
        status.insert(type, connected);
    }
    co_return status;
}

ThirdPartyVaultProvider &ThirdPartyVaultService::providerFor(ThirdPartyProviderType type) const
{
    for (ThirdPartyVaultProvider *provider : m_providers) {
        if (provider->type() == type)
            return *provider;
    }
    throw StateError(QStringLiteral("No element"));
}

const Provider<ThirdPartyVaultService> thirdPartyVaultServiceProvider{
    [](Ref &ref) -> std::shared_ptr<ThirdPartyVaultService> {
        QList<ThirdPartyVaultProvider *> providers;
        // Watched, so the service is rebuilt when KeePass becomes ready: the list holds two
        // sources before that and three after.
        const AsyncValue<std::shared_ptr<ThirdPartyVaultProvider>> keepass = ref.watch(keepassProviderInstanceProvider);
        if (keepass.hasValue())
            providers.append(keepass.value().get());
        providers.append(&ref.watch(onePasswordProviderProvider));
        providers.append(&ref.watch(protonPassProviderProvider));
        return std::make_shared<ThirdPartyVaultService>(std::move(providers));
    }};

namespace {

// The provider's build keeps its Ref until this task ends: `ref` outlives it.
QCoro::Task<ThirdPartyConnectionStatus> readConnectionStatus(Ref &ref)
{
    // The service may be built anew while the answers come in; this run keeps its own.
    const ThirdPartyVaultService service(ref.watch(thirdPartyVaultServiceProvider).providers());
    // The task works on the local `service`, which lives in this coroutine's frame until the
    // answer is in.
    QCoro::Task<ThirdPartyConnectionStatus> asking = service.connectionStatus();
    co_return co_await asking;
}

} // namespace

const FutureProvider<ThirdPartyConnectionStatus> thirdPartyConnectionStatusProvider{readConnectionStatus};
