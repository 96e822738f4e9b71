/*
 * Implements the vault store on top of the vault notifier. Reads take the notifier's current state
 * and answer only while it is the loaded one; writes are handed to the notifier and awaited, so
 * its result or exception reaches the caller. Changes of the provider's state come back out as the
 * store's changed() signal. The container is held by a guarded pointer and may end before the
 * store: reads then give empty results, while writes fail with an exception. Code that runs on
 * after a wait has to check the container again.
 */
#include "features/vault/domain/vault_store.h"

#include "core/errors.h"
#include "features/vault/domain/vault_notifier.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

namespace {

StateError notUnlocked()
{
    return StateError(QStringLiteral("Vault not unlocked"));
}

// The server vault as the vault notifier holds it; writes go through the notifier, which keeps
// the offline store and the outbox.
class ServerVaultStore : public VaultStore
{
public:
    // The browsing part gets a function that finds the notifier when called, with its own guarded
    // pointer, so it yields null after the container's end and does not depend on this object.
    explicit ServerVaultStore(ProviderContainer &container)
        : m_container(&container), m_browsing([container = QPointer(&container)]() -> BrowsableVault * {
              return container ? &container->read(vaultNotifierProvider.notifier) : nullptr;
          })
    {
        // The listener uses this object, so the subscription is kept as a member and must not
        // outlive it.
        m_subscription = container.listen(vaultNotifierProvider, [this](const VaultState &) { Q_EMIT changed(); });
    }

    bool isLocal() const override { return false; }
    bool isLoaded() const override
    {
        return m_container && std::holds_alternative<VaultStateLoaded>(m_container->read(vaultNotifierProvider));
    }

    // Decrypts what is still missing, one item after another, then sorts the whole list into
    // decrypted items and shells that could not be decrypted. Throws when the vault is not loaded
    // at the start or stops being so during a wait. `progress` may be empty.
    QCoro::Task<DecryptedItems> decryptAll(Progress progress) override
    {
        // Held through the waits: the container may end meanwhile.
        const QPointer<ProviderContainer> container = m_container;
        if (!container || !std::holds_alternative<VaultStateLoaded>(container->read(vaultNotifierProvider)))
            throw notUnlocked();
        VaultNotifier &notifier = container->read(vaultNotifierProvider.notifier);
        QStringList missing;
        int total = 0;
        {
            // This copy of the state lives only in this block; across the waits just the ids and
            // the total are kept.
            const VaultState state = container->read(vaultNotifierProvider);
            const VaultStateLoaded &now = std::get<VaultStateLoaded>(state);
            total = int(now.shells().size());
            for (const VaultItemShell &shell : now.shells()) {
                if (!now.fullItems().contains(shell.id))
                    missing.append(shell.id);
            }
        }
        // Usually the background pass is done and nothing is missing; otherwise the rest is
        // decrypted now instead of being judged by an incomplete picture.
        int done = total - int(missing.size());
        // Reported once before any work, so the caller has a total even when nothing is missing.
        // With 10 items and 3 missing it starts at 7 of 10 and then goes 8, 9, 10.
        if (progress)
            progress(done, total);
        // The item returned is ignored: one that fails to decrypt still counts as done here and is
        // told apart below by its absence from the full items.
        for (const QString &id : missing) {
            QCoro::Task<std::optional<VaultItem>> decrypted = notifier.ensureFullyDecrypted(id);
            co_await decrypted;
            // Has to follow each wait before `notifier` is used again, since that reference is
            // valid only as long as the container. It also stops the work when the vault was left
            // meanwhile.
            if (!container || !std::holds_alternative<VaultStateLoaded>(container->read(vaultNotifierProvider)))
                throw notUnlocked();
            if (progress)
                progress(++done, total);
        }
        // Read afresh, because the waits above may have changed both the list and the decrypted
        // items.
        const VaultState state = container->read(vaultNotifierProvider);
        const auto *now = std::get_if<VaultStateLoaded>(&state);
        if (!now)
            throw notUnlocked();
        // In the order of the vault's list, which a hash of decrypted items does not keep.
        DecryptedItems result;
        result.items.reserve(now->shells().size());
        for (const VaultItemShell &shell : now->shells()) {
            const auto it = now->fullItems().constFind(shell.id);
            if (it != now->fullItems().cend())
                result.items.append(*it);
            else
                result.undecryptable.append(shell);
        }
        co_return result;
    }

    QList<VaultItem> decryptedItems() const override
    {
        // loaded() dereferences the container without a check, so the test has to come first.
        const std::optional<VaultStateLoaded> now = m_container ? loaded() : std::nullopt;
        return now ? now->items() : QList<VaultItem>();
    }

    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        if (!m_container)
            return std::nullopt;
        // Looks into the notifier's own state rather than a copy of it, as one item is wanted; the
        // item is copied out before returning.
        const auto *now = std::get_if<VaultStateLoaded>(&m_container->read(vaultNotifierProvider.notifier).state());
        if (!now)
            return std::nullopt;
        const auto it = now->fullItems().constFind(id);
        return it == now->fullItems().cend() ? std::nullopt : std::optional<VaultItem>(*it);
    }
    // Unlike the writes below, this gives no item instead of throwing when the container has
    // ended.
    QCoro::Task<std::optional<VaultItem>> ensureDecrypted(QString id) override
    {
        if (!m_container)
            co_return std::nullopt;
        QCoro::Task<std::optional<VaultItem>> decrypting = notifier().ensureFullyDecrypted(std::move(id));
        co_return co_await decrypting;
    }

    // As in the other writes, notifier() is called inside the coroutine, so its exception is kept
    // in the task and reaches the caller at the await, not at the call.
    QCoro::Task<VaultItem> create(VaultItem item) override
    {
        QCoro::Task<VaultItem> created = notifier().createCipher(std::move(item));
        co_return co_await created;
    }
    QCoro::Task<> save(VaultItem item) override
    {
        QCoro::Task<> saving = notifier().saveCipher(std::move(item));
        co_await saving;
    }
    // Shows at once, and is taken back when the server refuses it.
    QCoro::Task<> toggleFavorite(QString id) override
    {
        QCoro::Task<> toggling = notifier().toggleFavorite(std::move(id));
        co_await toggling;
    }
    // Each created item is listed as the server answers it.
    std::unique_ptr<BulkScope> bulkWrites() override { return nullptr; }

    QCoro::Task<> moveToTrash(QString id) override
    {
        QCoro::Task<> moving = notifier().softDeleteCipher(std::move(id));
        co_await moving;
    }
    QCoro::Task<> restore(QString id) override
    {
        QCoro::Task<> restoring = notifier().restoreCipher(std::move(id));
        co_await restoring;
    }
    QCoro::Task<> deleteForever(QString id) override
    {
        QCoro::Task<> deleting = notifier().permanentDeleteCipher(std::move(id));
        co_await deleting;
    }

    QList<VaultFolder> folders() const override
    {
        const std::optional<VaultStateLoaded> now = m_container ? loaded() : std::nullopt;
        return now ? now->folders() : QList<VaultFolder>();
    }
    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        QCoro::Task<VaultFolder> creating = notifier().createFolder(std::move(name));
        co_return co_await creating;
    }

    QCoro::Task<> complete() override { co_return; }
    // Does not touch this object after its wait: the container may end, and this with it.
    QCoro::Task<> refresh() override
    {
        if (m_container)
            co_await m_container->read(vaultNotifierProvider.notifier).sync();
    }

    // Watching makes the ref depend on the vault's state. The job returned carries its own
    // snapshot, so running it later reads neither the store nor the provider; it gets the time to
    // judge by as an argument.
    std::optional<VaultStatisticsJob> watchStatistics(Ref &ref) const override
    {
        const VaultState state = ref.watch(vaultNotifierProvider);
        const auto *now = std::get_if<VaultStateLoaded>(&state);
        if (!now)
            return std::nullopt;
        return [snapshot = VaultStatisticsSnapshot::of(*now)](const QDateTime &at) {
            return VaultStatistics::fromSnapshot(snapshot, at);
        };
    }

    VaultBrowsing &browsing() override { return m_browsing; }
    // Null once the container has ended, so the result is to be tested and not kept across waits.
    ServerVaultActions *serverActions() override
    {
        return m_container ? &m_container->read(vaultNotifierProvider.notifier) : nullptr;
    }

private:
    // Returns a copy, which stays valid whatever the notifier does next. Precondition: the
    // container is alive.
    std::optional<VaultStateLoaded> loaded() const
    {
        const VaultState state = m_container->read(vaultNotifierProvider);
        if (const auto *now = std::get_if<VaultStateLoaded>(&state))
            return *now;
        return std::nullopt;
    }
    // Fails with "vault_not_loaded" once the container has ended.
    VaultNotifier &notifier()
    {
        if (!m_container)
            throw CodedException(QStringLiteral("vault_not_loaded"));
        return m_container->read(vaultNotifierProvider.notifier);
    }

    QPointer<ProviderContainer> m_container;
    VaultBrowsing m_browsing;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<VaultStore> makeServerVaultStore(Ref &ref)
{
    return std::make_shared<ServerVaultStore>(ref.container());
}
