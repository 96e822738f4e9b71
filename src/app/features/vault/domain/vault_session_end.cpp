#include "features/vault/domain/vault_session_end.h"

#include "features/vault/domain/vault_store.h"

#include <QPointer>

#include <utility>

namespace {

using SessionEnd = std::function<void(VaultStore &)>;

// Keeps one connection to the sessionEnded of the store in use, moved to the next store when the
// provider builds a new one.
struct SessionEndWatch
{
    explicit SessionEndWatch(SessionEnd ended) : ended(std::move(ended)) {}
    ~SessionEndWatch() { stop(); }

    void attach(VaultStore &next)
    {
        if (store == &next)
            return;
        QObject::disconnect(connection);
        store = &next;
        connection = QObject::connect(&next, &VaultSession::sessionEnded, [this, &next] {
            // A copy: the holder's build may end in the call, and this watch with it.
            const SessionEnd call = ended;
            call(next);
        });
    }
    void stop()
    {
        subscription.close();
        QObject::disconnect(connection);
    }

    SessionEnd ended;
    QPointer<VaultStore> store;
    QMetaObject::Connection connection;
    ProviderSubscription subscription;
};

void watchSessionEnds(Ref &ref, SessionEnd ended)
{
    auto watch = std::make_shared<SessionEndWatch>(std::move(ended));
    SessionEndWatch *held = watch.get();
    watch->subscription = ref.container().listen(vaultStoreProvider,
                                                 [held](VaultStore &store) { held->attach(store); });
    watch->attach(ref.read(vaultStoreProvider));
    ref.onDispose([watch] { watch->stop(); });
}

} // namespace

void onVaultSessionEnd(Ref &ref, std::function<void()> ended)
{
    watchSessionEnds(ref, [ended = std::move(ended)](VaultStore &) { ended(); });
}

void onServerVaultSessionEnd(Ref &ref, std::function<void()> ended)
{
    watchSessionEnds(ref, [ended = std::move(ended)](VaultStore &store) {
        // What the account fetched came through the server's own actions; a vault without them
        // fetched nothing through one.
        if (store.serverActions())
            ended();
    });
}
