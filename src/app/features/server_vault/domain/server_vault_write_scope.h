#pragma once

#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

// One write of the server vault's store on its way to the vault state, kept through its waits:
// the session it began in, and the notifier and container as long as they live.
class ServerVaultWriteScope
{
public:
    ServerVaultWriteScope(ServerVaultNotifier &notifier, ProviderContainer *container)
        : m_notifier(&notifier), m_container(container), m_session(session().writeSession())
    {
    }

    // The loaded state now; none while the vault is not loaded.
    const ServerVaultStateLoaded *loaded() const { return m_notifier ? loadedState(m_notifier->state()) : nullptr; }
    ServerVaultWriting &writing() { return session().serverWriting(); }
    // True when the change was published: the session it began in goes on.
    bool publish(const ServerVaultChange &change) { return m_notifier && session().publishWrite(m_session, change); }
    // The changes the offline store still has to deliver; none once the container has ended.
    QCoro::Task<int> pendingWrites()
    {
        if (!m_container)
            co_return 0;
        VaultCacheService &cache = m_container->read(vaultCacheServiceProvider);
        QCoro::Task<int> counting = cache.countPendingWrites(cache.owner());
        co_return co_await counting;
    }

    // A sync once the write is done; none once the notifier has ended.
    QCoro::Task<> syncAfterWrite()
    {
        if (m_notifier)
            co_await session().syncAfterWrite();
    }

private:
    ServerVaultNotifier &session() const { return *m_notifier; }

    QPointer<ServerVaultNotifier> m_notifier;
    QPointer<ProviderContainer> m_container;
    quint64 m_session;
};
