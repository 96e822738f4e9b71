/*
 * Lets the holder of an AccountVault sync, reset and end the server vault without owning its
 * notifier. Calls are forwarded while the notifier exists; afterwards they complete without doing
 * anything, and unsentChanges answers with an empty result.
 */
#include "features/server_vault/domain/server_vault_notifier_session.h"

#include "features/server_vault/domain/server_vault_notifier.h"

#include <QPointer>

namespace {

// Sign-in and the lock reach the vault state holder through this.
class ServerVaultNotifierSession : public AccountVault
{
public:
    explicit ServerVaultNotifierSession(ServerVaultNotifier &notifier) : m_notifier(&notifier) {}

    QCoro::Task<> sync() override
    {
        if (m_notifier) {
            auto syncing = m_notifier->sync();
            co_await syncing;
        }
    }
    void reset() override
    {
        if (m_notifier)
            m_notifier->reset();
    }
    QCoro::Task<> endAccount() override
    {
        if (m_notifier) {
            auto ending = m_notifier->endAccount();
            co_await ending;
        }
    }
    QCoro::Task<UnsentChanges> unsentChanges() override
    {
        if (!m_notifier)
            co_return UnsentChanges{};
        auto reading = m_notifier->unsentChanges();
        co_return co_await reading;
    }

private:
    // Becomes null when the notifier is destroyed, which is why the methods above test it before
    // each use; this object may outlive the notifier.
    QPointer<ServerVaultNotifier> m_notifier;
};

} // namespace

std::shared_ptr<AccountVault> makeServerVaultNotifierSession(Ref &ref)
{
    return std::make_shared<ServerVaultNotifierSession>(ref.read(serverVaultNotifierProvider.notifier));
}
