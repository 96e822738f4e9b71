/*
 * Presents the vault notifier's state as the page's browsing interface. Reading goes through
 * view(), which turns whichever state the notifier is in into a VaultPageView; the setters go the
 * other way and pass the user's choice to the notifier, so filter and selection live there and a
 * later view() shows their effect. The object itself holds nothing but a guarded pointer to the
 * provider container. Once the container has ended, view() gives a default page and the setters do
 * nothing.
 */
#include "features/vault/domain/server_vault_browsing.h"

#include "core/error_reporter.h"
#include "features/vault/domain/vault_notifier.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

namespace {

class ServerVaultBrowsing : public VaultBrowsing
{
public:
    explicit ServerVaultBrowsing(ProviderContainer &container) : m_container(&container) {}

    VaultPageView view() const override
    {
        VaultPageView v;
        if (!m_container)
            return v;
        // A reference into the notifier, so the state is not copied as a whole; what the page
        // needs is copied into the view before returning.
        const VaultState &state = m_container->read(vaultNotifierProvider.notifier).state();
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
            // Stays unset when nothing is selected, and also when the notifier has no item to give
            // for the selection.
            if (const std::optional<VaultItem> item = loaded->selectedItem())
                v.selectedItemFolderId = item->folderId;
            v.isOffline = loaded->isOffline();
            v.syncNotices = loaded->syncNotices();
            v.syncFailure = loaded->syncFailure();
            v.pendingWriteCount = loaded->pendingWriteCount();
            v.refusedWrites = loaded->refusedWrites();
            // The flag tells a profile with no folders from no profile at all: both leave the list
            // of folder ids empty.
            if (const auto &profile = loaded->activeProfile()) {
                v.hasActiveProfile = true;
                v.activeProfileFolderIds = profile->folderIds;
            }
        }
        return v;
    }

    void setSearchQuery(const QString &query) override
    {
        if (VaultNotifier *n = notifier())
            n->setSearchQuery(query);
    }
    void setTypeFilter(std::optional<CipherType> type) override
    {
        if (VaultNotifier *n = notifier())
            n->setTypeFilter(type);
    }
    void setFolderFilter(std::optional<QString> id) override
    {
        if (VaultNotifier *n = notifier())
            n->setFolderFilter(id);
    }
    void setCollectionFilter(std::optional<QString> id) override
    {
        if (VaultNotifier *n = notifier())
            n->setCollectionFilter(id);
    }
    void setTagFilter(QSet<QString> tags) override
    {
        if (VaultNotifier *n = notifier())
            n->setTagFilter(tags);
    }
    void setShowTrash(bool show) override
    {
        if (VaultNotifier *n = notifier())
            n->setShowTrash(show);
    }
    // The item is decrypted when it was not yet; the selection shows at once.
    void selectItem(std::optional<QString> id) override
    {
        // Not awaited, as the caller is plain code: the task is handed to launchReported under a
        // name for the report.
        if (VaultNotifier *n = notifier())
            launchReported(n->selectItem(std::move(id)), QStringLiteral("item selection"));
    }
    void toggleBulkSelection(const QString &id) override
    {
        if (VaultNotifier *n = notifier())
            n->toggleBulkSelection(id);
    }
    void clearBulkSelection() override
    {
        if (VaultNotifier *n = notifier())
            n->clearBulkSelection();
    }
    void selectAllVisible() override
    {
        if (VaultNotifier *n = notifier())
            n->selectAllVisible();
    }

private:
    // Looks the notifier up anew for each call instead of keeping a pointer to it. Null once the
    // container has ended, so callers have to test it.
    VaultNotifier *notifier() const
    {
        return m_container ? &m_container->read(vaultNotifierProvider.notifier) : nullptr;
    }

    // Turns null by itself when the container is destroyed, which lets this object outlive it.
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::unique_ptr<VaultBrowsing> makeServerVaultBrowsing(ProviderContainer &container)
{
    return std::make_unique<ServerVaultBrowsing>(container);
}
