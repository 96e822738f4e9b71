#include "features/local_vault/domain/local_vault_store.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "features/local_vault/domain/local_page_view.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "foundation/state/provider_container.h"

#include <QPointer>
#include <QSet>

namespace {

StateError notUnlocked()
{
    return StateError(QStringLiteral("Vault not unlocked"));
}

CodedException notLoaded()
{
    return CodedException(QStringLiteral("vault_not_loaded"));
}

// Every item of the local vault is decrypted: its shells and its items are the same list.
VaultStatistics localStatistics(const QList<VaultItem> &items, const QList<VaultFolder> &folders, double progress,
                                const QDateTime &now)
{
    VaultStatisticsSnapshot snapshot{.folders = folders, .decryptProgress = progress};
    snapshot.shells.reserve(items.size());
    for (const VaultItem &item : items) {
        snapshot.shells.append(VaultItemShell::fromItem(item));
        snapshot.fullItems.insert(item.id, item);
    }
    return VaultStatistics::fromSnapshot(snapshot, now);
}

// Reading the first page is the last step of an unlock; a failed unlock leaves the vault locked.
VaultSession::State sessionStateOf(const LocalVaultState &state)
{
    if (std::holds_alternative<LocalVaultLoaded>(state))
        return VaultSession::State::Open;
    if (std::holds_alternative<LocalVaultLoading>(state))
        return VaultSession::State::Unlocking;
    return VaultSession::State::Locked;
}

class LocalBulkScope : public VaultStore::BulkScope
{
public:
    explicit LocalBulkScope(LocalVaultNotifier &notifier) : m_scope(notifier) {}
    QCoro::Task<> end() override { return m_scope.end(); }

private:
    BulkWriteScope m_scope;
};

// The local vault keeps every item readable once it is open: only its pages remain to be read.
// It has no trash and no server to ask.
class LocalVaultStore : public VaultStore, private VaultPaging
{
public:
    explicit LocalVaultStore(ProviderContainer &container) : m_container(&container)
    {
        // The page's view follows each state before anyone hears of it.
        m_pageView.publish(container.read(localVaultNotifierProvider));
        m_subscription = container.listen(localVaultNotifierProvider, [this](const LocalVaultState &state) {
            m_pageView.publish(state);
            setSessionState(sessionStateOf(state));
            if (std::holds_alternative<LocalVaultLocked>(state))
                Q_EMIT sessionEnded();
            if (std::holds_alternative<LocalVaultLoaded>(state))
                m_browsing.keepWithin(m_pageView.contents());
            Q_EMIT changed();
        });
        countIdleTimeIn(container);
        setSessionState(sessionStateOf(container.read(localVaultNotifierProvider)));
        // An item saved on its own is shown.
        connect(&container.read(localVaultNotifierProvider.notifier), &LocalVaultNotifier::itemSaved, this,
                [this](const QString &id) { m_browsing.selectItem(id); });
    }

    // No account holds a local vault: its session is its lock alone.
    void lock() override
    {
        if (m_container)
            m_container->read(localVaultNotifierProvider.notifier).lock();
    }
    bool hasServerAccount() const override { return false; }
    bool isLoaded() const override
    {
        return m_container && std::holds_alternative<LocalVaultLoaded>(m_container->read(localVaultNotifierProvider));
    }

    QCoro::Task<DecryptedItems> decryptAll(Progress) override
    {
        const QPointer<ProviderContainer> container = m_container;
        if (!isLoaded())
            throw notUnlocked();
        QCoro::Task<> reading = container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
        co_await reading;
        if (!container)
            throw notUnlocked();
        const LocalVaultState state = container->read(localVaultNotifierProvider);
        const auto *now = std::get_if<LocalVaultLoaded>(&state);
        if (!now)
            throw notUnlocked();
        DecryptedItems decrypted;
        decrypted.items = now->items;
        co_return decrypted;
    }

    QList<VaultItem> decryptedItems() const override
    {
        const std::optional<LocalVaultLoaded> now = loaded();
        return now ? now->items : QList<VaultItem>();
    }

    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        const auto it = m_pageView.itemsById().constFind(id);
        return it == m_pageView.itemsById().cend() ? std::nullopt : std::optional<VaultItem>(*it);
    }

    QCoro::Task<VaultItem> create(VaultItem item) override
    {
        QCoro::Task<> saving = notifier().saveItem(item);
        co_await saving;
        co_return item;
    }
    QCoro::Task<QList<VaultItem>> createAll(QList<VaultItem> items) override
    {
        QCoro::Task<QList<VaultItem>> saving = notifier().saveNewItems(std::move(items));
        co_return co_await saving;
    }
    QCoro::Task<> save(VaultItem item) override
    {
        QCoro::Task<> saving = notifier().saveItem(std::move(item));
        co_await saving;
    }
    std::unique_ptr<BulkScope> bulkWrites() override { return std::make_unique<LocalBulkScope>(notifier()); }

    QCoro::Task<> moveToTrash(QString id) override
    {
        QCoro::Task<> deleting = deleteForever(std::move(id));
        co_await deleting;
    }
    QCoro::Task<> restore(QString) override { co_return; }
    QCoro::Task<> deleteForever(QString id) override
    {
        QCoro::Task<> deleting = notifier().deleteItem(std::move(id));
        co_await deleting;
    }

    QList<VaultFolder> folders() const override
    {
        const std::optional<LocalVaultLoaded> now = loaded();
        return now ? now->folders : QList<VaultFolder>();
    }
    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        const QPointer<ProviderContainer> container = m_container;
        if (!isLoaded())
            throw notLoaded();
        QSet<QString> before;
        for (const VaultFolder &f : folders())
            before.insert(f.id);
        QCoro::Task<> creating = container->read(localVaultNotifierProvider.notifier).createFolder(name);
        co_await creating;
        // The local notifier gives no result; the new folder is the one that was not there before.
        if (!container)
            throw notLoaded();
        const LocalVaultState state = container->read(localVaultNotifierProvider);
        if (const auto *now = std::get_if<LocalVaultLoaded>(&state)) {
            for (const VaultFolder &f : now->folders) {
                if (!before.contains(f.id) && f.name == name)
                    co_return f;
            }
        }
        throw notLoaded();
    }

    // Neither touches this object after its wait: the container may end, and this with it.
    QCoro::Task<> complete() override
    {
        if (m_container)
            co_await m_container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
    }
    QCoro::Task<> refresh() override
    {
        if (m_container)
            co_await m_container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
    }

    std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const override
    {
        const LocalVaultState state = ref.watch(localVaultNotifierProvider);
        const auto *now = std::get_if<LocalVaultLoaded>(&state);
        if (!now)
            return std::nullopt;
        // Every item read is decrypted; items not read yet count like items not decrypted yet.
        const double progress = now->hasMore && now->totalCount > 0
                                    ? qMin(1.0, double(now->items.size()) / now->totalCount)
                                    : 1.0;
        return [items = now->items, folders = now->folders, progress](const QDateTime &at) {
            return localStatistics(items, folders, progress, at);
        };
    }

    // Search, type and folder alone; one item shown at a time.
    VaultBrowsing::Features browsingFeatures() const override { return {}; }
    VaultPageView listing(const VaultFilter &filter) const override { return m_pageView.view(filter); }
    VaultPaging *paging() override { return this; }

private:
    // Does not touch this object after its wait: the container may end, and this with it.
    QCoro::Task<> loadMore() override
    {
        if (m_container)
            co_await m_container->read(localVaultNotifierProvider.notifier).loadMore();
    }

    std::optional<LocalVaultLoaded> loaded() const
    {
        if (!m_container)
            return std::nullopt;
        const LocalVaultState state = m_container->read(localVaultNotifierProvider);
        if (const auto *now = std::get_if<LocalVaultLoaded>(&state))
            return *now;
        return std::nullopt;
    }
    LocalVaultNotifier &notifier()
    {
        if (!m_container)
            throw notLoaded();
        return m_container->read(localVaultNotifierProvider.notifier);
    }

    QPointer<ProviderContainer> m_container;
    LocalPageView m_pageView;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<VaultStore> makeLocalVaultStore(Ref &ref)
{
    return std::make_shared<LocalVaultStore>(ref.container());
}
