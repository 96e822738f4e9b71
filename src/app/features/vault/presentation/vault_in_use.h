#pragma once

#include "features/vault/domain/vault_store.h"
#include "foundation/state/provider_container.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

// The page reads the vault store the application picked for the mode (vaultStoreProvider),
// reading the provider at each use so that it always reaches the vault in use.

// Calls `onChange` on each change of the vault in use, and when a change of mode puts another
// vault in its place; `onSessionChange`, when given, on each change of its session (VaultSession);
// while the watch and `context` live.
class VaultStoreWatch
{
public:
    VaultStoreWatch(ProviderContainer &container, QObject *context, std::function<void()> onChange,
                    std::function<void()> onSessionChange = {});
    ~VaultStoreWatch();
    VaultStoreWatch(const VaultStoreWatch &) = delete;
    VaultStoreWatch &operator=(const VaultStoreWatch &) = delete;

private:
    void attach(VaultStore &store);

    QObject *m_context;
    std::function<void()> m_onChange;
    std::function<void()> m_onSessionChange;
    QPointer<VaultStore> m_store;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_sessionConnection;
    ProviderSubscription m_subscription;
};

using ServerVaultAction = std::function<QCoro::Task<>(ServerVaultActions &)>;

// Runs one of the server vault's own actions on `store`, which it keeps until the action ends (a
// change of mode meanwhile makes a new store); a vault without them (the local vault) does nothing.
QCoro::Task<> onServerVault(VaultStore &store, ServerVaultAction action);
// The same, started at once, with its failure reported under `what`.
void startOnServerVault(VaultStore &store, const QString &what, ServerVaultAction action);
// The server vault's sync, started at once; the local vault has none.
void startVaultSync(VaultStore &store);
