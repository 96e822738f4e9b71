/*
 * Serves the vault page from whichever VaultStore the provider holds. The backend follows the
 * provider, attaches to each new store and passes its changes on as changed(), after which view()
 * reads the store's browsing. Filter and selection calls go to that browsing, while sync,
 * sign-out, bulk, folder and refused-write operations go to the store's server actions and do
 * nothing for a store without them. It holds the store weakly between calls and takes shared
 * ownership only for an operation that waits.
 */
#include "features/vault/presentation/vault_page_backend.h"

#include "core/error_reporter.h"
#include "core/services/secret_clipboard.h"
#include "features/vault/domain/vault_store.h"

#include <QPointer>

namespace {

// The page over the vault in use: the store the application picked for the mode, and the next
// one when the mode changes.
class StorePageBackend : public VaultPageBackend
{
public:
    explicit StorePageBackend(ProviderContainer &container) : m_container(&container)
    {
        m_storeSubscription = container.listen(vaultStoreProvider, [this](VaultStore &store) {
            // Attached before the signal goes out, so a listener that calls view() at once reads
            // the new store.
            attach(store);
            Q_EMIT changed();
        });
        // No changed() is needed for the first store: nobody can be connected to this object while
        // it is being constructed.
        attach(container.read(vaultStoreProvider));
    }

    // Filter and selection live in the store's browsing, not here, so after a change of store the
    // view shows those of the new one.
    VaultPageView view() const override { return m_store ? m_store->browsing().view() : VaultPageView(); }

    void sync() override
    {
        // Null both when the store is gone and when it has no server actions; either way nothing
        // is launched.
        if (ServerVaultActions *server = serverActions())
            launchReported(server->sync(), QStringLiteral("vault sync"));
    }
    void logout() override
    {
        if (ServerVaultActions *server = serverActions())
            launchReported(server->logout(), QStringLiteral("sign-out"));
    }
    void setSearchQuery(const QString &query) override
    {
        if (m_store)
            m_store->browsing().setSearchQuery(query);
    }
    void setTypeFilter(std::optional<CipherType> type) override
    {
        if (m_store)
            m_store->browsing().setTypeFilter(type);
    }
    void setFolderFilter(std::optional<QString> id) override
    {
        if (m_store)
            m_store->browsing().setFolderFilter(std::move(id));
    }
    void setCollectionFilter(std::optional<QString> id) override
    {
        if (m_store)
            m_store->browsing().setCollectionFilter(std::move(id));
    }
    void setTagFilter(QSet<QString> tags) override
    {
        if (m_store)
            m_store->browsing().setTagFilter(std::move(tags));
    }
    void setShowTrash(bool show) override
    {
        if (m_store)
            m_store->browsing().setShowTrash(show);
    }
    void selectItem(const QString &id) override
    {
        if (m_store)
            m_store->browsing().selectItem(id);
    }
    void clearSelection() override
    {
        // No id clears the selection.
        if (m_store)
            m_store->browsing().selectItem(std::nullopt);
    }
    void toggleBulkSelection(const QString &id) override
    {
        if (m_store)
            m_store->browsing().toggleBulkSelection(id);
    }
    void clearBulkSelection() override
    {
        if (m_store)
            m_store->browsing().clearBulkSelection();
    }
    void selectAllVisible() override
    {
        if (m_store)
            m_store->browsing().selectAllVisible();
    }
    void loadMore() override
    {
        // A store whose paging() is null ignores the request.
        if (VaultPaging *paging = m_store ? m_store->paging() : nullptr)
            launchReported(paging->loadMore(), QStringLiteral("load more"));
    }

    // Each operation keeps the store it started with: a change of mode meanwhile makes a new one.
    QCoro::Task<> bulkSoftDelete() override
    {
        // The shared_ptr declared in the condition lives in the coroutine frame until the await is
        // over; m_store is a weak pointer and could not keep the store. The actions are tested and
        // called on this same store, so a switch during the wait does not redirect the operation.
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->bulkSoftDelete();
    }
    QCoro::Task<> bulkPermanentDelete() override
    {
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->bulkPermanentDelete();
    }
    QCoro::Task<> renameFolder(QString id, QString name) override
    {
        // The strings are this coroutine's own copies, so they can be moved into the action.
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->renameFolder(std::move(id), std::move(name));
    }
    QCoro::Task<> deleteFolder(QString id) override
    {
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->deleteFolder(std::move(id));
    }
    QCoro::Task<> deleteCollection(QString organizationId, QString id) override
    {
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->deleteCollection(std::move(organizationId), std::move(id));
    }
    QCoro::Task<> keepRefusedAsNew(qint64 id) override
    {
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->keepRefusedAsNew(id);
    }
    QCoro::Task<> discardRefused(qint64 id) override
    {
        if (const std::shared_ptr<VaultStore> store = current(); store && store->serverActions())
            co_await store->serverActions()->discardRefused(id);
    }

    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        // Answers at once with what the store already has; ensureFullyDecrypted is the call that
        // may wait.
        return m_store ? m_store->decryptedItem(id) : std::nullopt;
    }
    QCoro::Task<std::optional<VaultItem>> ensureFullyDecrypted(QString id) override
    {
        // Held in a local for the whole wait, so the store outlives its own decryption task even
        // if the provider moves on.
        const std::shared_ptr<VaultStore> store = current();
        if (!store)
            co_return std::nullopt;
        co_return co_await store->ensureDecrypted(std::move(id));
    }
    QCoro::Task<> copyToClipboard(QString text) override
    {
        // The clipboard comes from the container and not from the store, so copying works the same
        // for every store.
        if (m_container)
            m_container->read(secretClipboardProvider).copy(text);
        // Nothing is awaited above; this statement is what makes the function a coroutine and
        // yields a finished task.
        co_return;
    }

private:
    void attach(VaultStore &store)
    {
        // The same store published again keeps its connection.
        if (m_store == &store)
            return;
        // Drops every connection from the former store to this backend, which may still be alive
        // because an operation holds it; its later changes must not refresh the page. A store
        // already destroyed has left m_store null and its connections are gone with it.
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = &store;
        // Signal to signal: a change in the store is emitted again as the backend's own.
        connect(&store, &VaultStore::changed, this, &VaultPageBackend::changed);
    }
    // Turns the weak pointer into shared ownership, which requires that the store is itself
    // managed by a shared_ptr.
    std::shared_ptr<VaultStore> current() const { return m_store ? m_store->shared_from_this() : nullptr; }
    ServerVaultActions *serverActions() const { return m_store ? m_store->serverActions() : nullptr; }

    QPointer<ProviderContainer> m_container;
    // Weak, so the backend does not prolong the life of a store that has been replaced.
    QPointer<VaultStore> m_store;
    ProviderSubscription m_storeSubscription;
};

} // namespace

std::shared_ptr<VaultPageBackend> makeVaultStorePageBackend(Ref &ref)
{
    return std::make_shared<StorePageBackend>(ref.container());
}
