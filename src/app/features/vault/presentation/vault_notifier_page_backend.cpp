/*
 * Serves the vault page from a VaultNotifier. Data flows one way: the notifier publishes a state,
 * the backend emits changed(), and view() then flattens the current state into a VaultPageView.
 * Page input goes the other way, forwarded to the notifier, with the backend keeping no filter or
 * selection of its own. Sync, sign-out and selection are launched with their failures reported,
 * while the operations that return a task leave waiting and failure to the caller.
 */
#include "features/vault/presentation/vault_page_backend.h"

#include "core/error_reporter.h"
#include "features/vault/domain/vault_notifier.h"

#include <QPointer>

namespace {

class VaultNotifierPageBackend : public VaultPageBackend
{
public:
    VaultNotifierPageBackend(ProviderContainer &container, VaultNotifier &notifier) : m_notifier(&notifier)
    {
        // The published state is dropped here; whoever hears changed() reads it again through
        // view().
        m_subscription = container.listen(vaultNotifierProvider, [this](const VaultState &) { Q_EMIT changed(); });
    }

    VaultPageView view() const override
    {
        VaultPageView v;
        // With the notifier destroyed the page gets a default-constructed view.
        if (!m_notifier)
            return v;
        const VaultState &state = m_notifier->state();
        // The state is a variant, and a branch fills only what its alternative carries. While
        // loading or after an error, contents, filter and selection stay at their defaults,
        // whatever the last loaded state held.
        if (std::holds_alternative<VaultStateInitial>(state)) {
            v.status = VaultPageView::Status::Initial;
        } else if (std::holds_alternative<VaultStateLoading>(state)) {
            v.status = VaultPageView::Status::Loading;
        } else if (const auto *error = std::get_if<VaultStateError>(&state)) {
            v.status = VaultPageView::Status::Error;
            v.error = error->failure;
        } else if (const auto *loaded = std::get_if<VaultStateLoaded>(&state)) {
            v.status = VaultPageView::Status::Loaded;
            v.contents = loaded->contents();
            v.filteredShells = loaded->filteredShells();
            v.filteredGroups = loaded->filteredFolderGroups();
            v.allTags = loaded->allTags();
            v.shellCounts = loaded->shellCounts();
            v.filter = loaded->filter();
            v.selection = loaded->selection();
            // With no selected item the folder id keeps its default.
            if (const std::optional<VaultItem> item = loaded->selectedItem())
                v.selectedItemFolderId = item->folderId;
            v.isOffline = loaded->isOffline();
            v.syncNotices = loaded->syncNotices();
            v.syncFailure = loaded->syncFailure();
            v.pendingWriteCount = loaded->pendingWriteCount();
            v.refusedWrites = loaded->refusedWrites();
            // Both fields are set together and only for an active profile, so a profile with no
            // folders can still be told from no profile.
            if (const auto &profile = loaded->activeProfile()) {
                v.hasActiveProfile = true;
                v.activeProfileFolderIds = profile->folderIds;
            }
        }
        return v;
    }

    // With no notifier a finished task is launched in place of the real one, which gives both
    // branches of the conditional the same type.
    void sync() override { launch(m_notifier ? m_notifier->sync() : done(), QStringLiteral("vault sync")); }
    void logout() override { launch(m_notifier ? m_notifier->logout() : done(), QStringLiteral("sign-out")); }
    void setSearchQuery(const QString &query) override
    {
        if (m_notifier)
            m_notifier->setSearchQuery(query);
    }
    void setTypeFilter(std::optional<CipherType> type) override
    {
        if (m_notifier)
            m_notifier->setTypeFilter(type);
    }
    void setFolderFilter(std::optional<QString> id) override
    {
        if (m_notifier)
            m_notifier->setFolderFilter(id);
    }
    void setCollectionFilter(std::optional<QString> id) override
    {
        if (m_notifier)
            m_notifier->setCollectionFilter(id);
    }
    void setTagFilter(QSet<QString> tags) override
    {
        if (m_notifier)
            m_notifier->setTagFilter(tags);
    }
    void setShowTrash(bool show) override
    {
        if (m_notifier)
            m_notifier->setShowTrash(show);
    }
    void selectItem(const QString &id) override
    {
        // Unlike the filter setters, selecting is a task in the notifier, so it is launched and
        // this call does not wait for it to finish.
        if (m_notifier)
            launch(m_notifier->selectItem(id), QStringLiteral("item selection"));
    }
    void clearSelection() override
    {
        // Clearing is a selection of no id, so it goes through the same call and is reported under
        // the same name.
        if (m_notifier)
            launch(m_notifier->selectItem(std::nullopt), QStringLiteral("item selection"));
    }
    void toggleBulkSelection(const QString &id) override
    {
        if (m_notifier)
            m_notifier->toggleBulkSelection(id);
    }
    void clearBulkSelection() override
    {
        if (m_notifier)
            m_notifier->clearBulkSelection();
    }
    void selectAllVisible() override
    {
        if (m_notifier)
            m_notifier->selectAllVisible();
    }

    QCoro::Task<> keepRefusedAsNew(qint64 id) override
    {
        // Here and in the operations below, the named local keeps the task alive in the coroutine
        // frame until it ends. A failure passes through the await to the caller and is not
        // reported here.
        auto task = m_notifier->keepRefusedAsNew(id);
        co_await task;
    }
    QCoro::Task<> discardRefused(qint64 id) override
    {
        auto task = m_notifier->discardRefused(id);
        co_await task;
    }
    QCoro::Task<> restoreCipher(QString id) override
    {
        auto task = m_notifier->restoreCipher(id);
        co_await task;
    }
    QCoro::Task<> bulkSoftDelete() override
    {
        auto task = m_notifier->bulkSoftDelete();
        co_await task;
    }
    QCoro::Task<> bulkPermanentDelete() override
    {
        auto task = m_notifier->bulkPermanentDelete();
        co_await task;
    }
    QCoro::Task<> renameFolder(QString id, QString name) override
    {
        // id and name came in by value, so they live in this coroutine's frame for as long as the
        // notifier's task runs.
        auto task = m_notifier->renameFolder(id, name);
        co_await task;
    }
    QCoro::Task<> deleteFolder(QString id) override
    {
        auto task = m_notifier->deleteFolder(id);
        co_await task;
    }
    QCoro::Task<> deleteCollection(QString organizationId, QString id) override
    {
        auto task = m_notifier->deleteCollection(organizationId, id);
        co_await task;
    }

    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        if (!m_notifier)
            return std::nullopt;
        // Full items exist only in the loaded state; in the others there is nothing to look up.
        const auto *loaded = std::get_if<VaultStateLoaded>(&m_notifier->state());
        if (!loaded)
            return std::nullopt;
        // A plain lookup that starts no work: an id without a full item yields nullopt, and the
        // caller can turn to ensureFullyDecrypted. A hit is returned as a copy, so it stays valid
        // when the state is replaced.
        const auto it = loaded->fullItems().constFind(id);
        return it == loaded->fullItems().cend() ? std::nullopt : std::optional<VaultItem>(*it);
    }
    QCoro::Task<std::optional<VaultItem>> ensureFullyDecrypted(QString id) override
    {
        // Nullopt here means the notifier is gone; otherwise the result is whatever its task
        // yields.
        if (!m_notifier)
            co_return std::nullopt;
        auto task = m_notifier->ensureFullyDecrypted(id);
        co_return co_await task;
    }
    QCoro::Task<> copyToClipboard(QString text) override
    {
        auto task = m_notifier->copyToClipboard(text);
        co_await task;
    }
    QCoro::Task<> toggleFavorite(QString id) override
    {
        auto task = m_notifier->toggleFavorite(id);
        co_await task;
    }
    QCoro::Task<> softDeleteCipher(QString id) override
    {
        auto task = m_notifier->softDeleteCipher(id);
        co_await task;
    }
    QCoro::Task<> permanentDeleteCipher(QString id) override
    {
        auto task = m_notifier->permanentDeleteCipher(id);
        co_await task;
    }

private:
    // A task that has already finished, for launch when there is no notifier to ask.
    static QCoro::Task<> done() { co_return; }
    static void launch(QCoro::Task<> task, const QString &what) { launchReported(std::move(task), what); }

    // Not owned. The pointer goes null when the notifier is destroyed, which is what the checks
    // above test.
    QPointer<VaultNotifier> m_notifier;
    ProviderSubscription m_subscription;
};

} // namespace

std::shared_ptr<VaultPageBackend> makeVaultNotifierPageBackend(Ref &ref)
{
    // The container is for listening to state changes, the notifier for reading the state and
    // passing on commands.
    return std::make_shared<VaultNotifierPageBackend>(ref.container(), ref.read(vaultNotifierProvider.notifier));
}
