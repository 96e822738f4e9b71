/*
 * Follows the store that vaultStoreProvider holds and runs server-only actions on a given store.
 * VaultStoreWatch moves its signal connections when the provider publishes another store, while
 * the free functions ask the store for its server actions and run nothing where there are none.
 */
#include "features/vault/presentation/vault_in_use.h"

#include "core/error_reporter.h"

VaultStoreWatch::VaultStoreWatch(ProviderContainer &container, QObject *context, std::function<void()> onChange,
                                 std::function<void()> onSessionChange)
    : m_context(context), m_onChange(std::move(onChange)), m_onSessionChange(std::move(onSessionChange))
{
    m_subscription = container.listen(vaultStoreProvider, [this](VaultStore &store) {
        // The connections move before the callback runs, so a change that onChange itself makes in
        // the new store already reaches the watch.
        attach(store);
        m_onChange();
    });
    attach(container.read(vaultStoreProvider));
}

VaultStoreWatch::~VaultStoreWatch()
{
    // The connections are bound to m_context, which may outlive the watch, and their lambdas use
    // this.
    QObject::disconnect(m_connection);
    QObject::disconnect(m_sessionConnection);
}

void VaultStoreWatch::attach(VaultStore &store)
{
    // m_store is a QPointer and goes null with its store, so a new store at the same address is
    // still attached.
    if (m_store == &store)
        return;
    QObject::disconnect(m_connection);
    QObject::disconnect(m_sessionConnection);
    m_store = &store;
    m_connection = QObject::connect(&store, &VaultStore::changed, m_context, [this] { m_onChange(); });
    if (m_onSessionChange)
        m_sessionConnection = QObject::connect(&store, &VaultSession::sessionChanged, m_context,
                                               [this] { m_onSessionChange(); });
}

namespace {

// Both parameters are taken by value: the coroutine frame holds the store and the action, with
// whatever it captured, across the wait.
QCoro::Task<> runKeeping(std::shared_ptr<VaultStore> store, ServerVaultAction action)
{
    if (ServerVaultActions *server = store->serverActions()) {
        QCoro::Task<> acting = action(*server);
        co_await acting;
    }
}

} // namespace

QCoro::Task<> onServerVault(VaultStore &store, ServerVaultAction action)
{
    return runKeeping(store.shared_from_this(), std::move(action));
}

void startOnServerVault(VaultStore &store, const QString &what, ServerVaultAction action)
{
    if (store.serverActions())
        launchReported(onServerVault(store, std::move(action)), what);
}

void startVaultSync(VaultStore &store)
{
    startOnServerVault(store, QStringLiteral("vault sync"), [](ServerVaultActions &server) { return server.sync(); });
}
