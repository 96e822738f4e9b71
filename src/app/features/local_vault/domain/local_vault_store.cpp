/*
 * Gives the rest of the app the local vault as a VaultStore, while the notifier owns the state.
 * The constructor subscribes to that state; a change goes to the page view, then to the session
 * state, then out as signals. Readers answer from the current state or from the page view's map,
 * and loading calls are passed on to the notifier. The container may end first, so methods that go
 * through m_container test it before use.
 */
#include "features/local_vault/domain/local_vault_store.h"

#include "core/errors.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "foundation/state/provider_container.h"

namespace {

StateError notUnlocked()
{
    return StateError(QStringLiteral("Vault not unlocked"));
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

} // namespace

LocalVaultStore::LocalVaultStore(ProviderContainer &container) : m_container(&container)
{
    // The page's view follows each state before anyone hears of it.
    m_pageView.publish(container.read(localVaultNotifierProvider));
    // The view is published first because contentsChanged hands out its contents, and readers
    // called by a signal look items up in it.
    m_subscription = container.listen(localVaultNotifierProvider, [this](const LocalVaultState &state) {
        m_pageView.publish(state);
        setSessionState(sessionStateOf(state));
        if (!std::holds_alternative<LocalVaultLoaded>(state))
            dropBulkWritten();
        // A failed unlock also sets the session to Locked, but sessionEnded is sent for the locked
        // state alone.
        if (std::holds_alternative<LocalVaultLocked>(state))
            Q_EMIT sessionEnded();
        if (std::holds_alternative<LocalVaultLoaded>(state))
            Q_EMIT contentsChanged(m_pageView.contents());
        Q_EMIT changed();
    });
    countIdleTimeIn(container);
    setSessionState(sessionStateOf(container.read(localVaultNotifierProvider)));
}

void LocalVaultStore::lock()
{
    if (m_container)
        m_container->read(localVaultNotifierProvider.notifier).lock();
}

bool LocalVaultStore::isLoaded() const
{
    return m_container && std::holds_alternative<LocalVaultLoaded>(m_container->read(localVaultNotifierProvider));
}

// Loads the remaining pages, then returns the whole list; the progress argument is not used.
// Throws when the vault is not loaded at the start, or no longer loaded after the wait.
QCoro::Task<VaultStore::DecryptedItems> LocalVaultStore::decryptAll(Progress)
{
    // Kept in a local, since this object may be gone after the wait; from there on no member is
    // used.
    const QPointer<ProviderContainer> container = m_container;
    if (!isLoaded())
        throw notUnlocked();
    QCoro::Task<> reading = container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
    co_await reading;
    if (!container)
        throw notUnlocked();
    // A copy, which `now` points into, so a later change of the state cannot pull the list away.
    const LocalVaultState state = container->read(localVaultNotifierProvider);
    const auto *now = std::get_if<LocalVaultLoaded>(&state);
    if (!now)
        throw notUnlocked();
    DecryptedItems decrypted;
    decrypted.items = now->items;
    co_return decrypted;
}

QList<VaultItem> LocalVaultStore::decryptedItems() const
{
    const std::optional<LocalVaultLoaded> now = loaded();
    return now ? now->items : QList<VaultItem>();
}

std::optional<VaultItem> LocalVaultStore::decryptedItem(const QString &id) const
{
    // The map follows the published state and is empty while the vault is not loaded, so an
    // unknown id and a locked vault both give nothing.
    const auto it = m_pageView.itemsById().constFind(id);
    return it == m_pageView.itemsById().cend() ? std::nullopt : std::optional<VaultItem>(*it);
}

QList<VaultFolder> LocalVaultStore::folders() const
{
    const std::optional<LocalVaultLoaded> now = loaded();
    return now ? now->folders : QList<VaultFolder>();
}

// Neither touches this object after its wait: the container may end, and this with it.
QCoro::Task<> LocalVaultStore::complete()
{
    if (m_container)
        co_await m_container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
}

QCoro::Task<> LocalVaultStore::refresh()
{
    // Reads on from the current offset; rows already loaded are not read again.
    if (m_container)
        co_await m_container->read(localVaultNotifierProvider.notifier).ensureAllLoaded();
}

std::optional<VaultStatisticsJob> LocalVaultStore::watchStatistics(Ref &ref) const
{
    const LocalVaultState state = ref.watch(localVaultNotifierProvider);
    const auto *now = std::get_if<LocalVaultLoaded>(&state);
    if (!now)
        return std::nullopt;
    // Every item read is decrypted; items not read yet count like items not decrypted yet.
    const double progress = now->hasMore && now->totalCount > 0 ? qMin(1.0, double(now->items.size()) / now->totalCount)
                                                                : 1.0;
    // With 200 of 800 items read, progress is 0.25; once hasMore is false it is 1.0, even if some
    // rows could not be opened. The job captures copies, so it needs neither the store nor the
    // state later.
    return [items = now->items, folders = now->folders, progress](const QDateTime &at) {
        return localStatistics(items, folders, progress, at);
    };
}

// Does not touch this object after its wait: the container may end, and this with it.
QCoro::Task<> LocalVaultStore::loadMore()
{
    if (m_container)
        co_await m_container->read(localVaultNotifierProvider.notifier).loadMore();
}

std::optional<LocalVaultLoaded> LocalVaultStore::loaded() const
{
    if (!m_container)
        return std::nullopt;
    const LocalVaultState state = m_container->read(localVaultNotifierProvider);
    if (const auto *now = std::get_if<LocalVaultLoaded>(&state))
        return *now;
    return std::nullopt;
}

LocalVaultNotifier &LocalVaultStore::notifier()
{
    // A reference cannot be empty, so a missing container throws here, where the readers above
    // return empty values.
    if (!m_container)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    return m_container->read(localVaultNotifierProvider.notifier);
}

std::shared_ptr<VaultStore> makeLocalVaultStore(Ref &ref)
{
    return std::make_shared<LocalVaultStore>(ref.container());
}
