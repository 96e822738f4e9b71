/*
 * Turns each state of the local vault's notifier into the view that the vault page's widgets read,
 * and passes their actions on to that notifier. State comes in through the subscription: publish()
 * builds a new view from it, then changed() tells listeners to fetch it with view(). Actions go
 * the other way and leave the view alone; what they change shows once the notifier sends its next
 * state. Between states the object keeps the last view, the items by id and the lists these were
 * made from, so that publish() can reuse what has not changed.
 */
#include "features/standalone/presentation/standalone_vault_page_backend.h"

#include "core/error_reporter.h"
#include "features/standalone/domain/standalone_items_by_id.h"
#include "features/standalone/domain/standalone_vault_notifier.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

class StandaloneVaultPageBackend : public VaultPageBackend
{
public:
    // Publishes the current state itself, so view() has content right after construction without
    // waiting for a first change; no signal goes out for it.
    StandaloneVaultPageBackend(ProviderContainer &container, StandaloneVaultNotifier &notifier) : m_notifier(&notifier)
    {
        m_subscription = container.listen(standaloneVaultNotifierProvider, [this](const StandaloneVaultState &state) {
            // The view is replaced before the signal, since a slot that calls view() from
            // changed() must get the new one.
            publish(state);
            Q_EMIT changed();
        });
        publish(notifier.state());
    }

    VaultPageView view() const override { return m_view; }

    void setSearchQuery(const QString &query) override
    {
        if (m_notifier)
            launchReported(m_notifier->setSearch(query), QStringLiteral("search"));
    }
    void setTypeFilter(std::optional<CipherType> type) override
    {
        if (m_notifier)
            m_notifier->setFilterType(type);
    }
    // No filter at all (nullopt) goes through unchanged; publish() makes the opposite change, from
    // marker to empty id.
    void setFolderFilter(std::optional<QString> id) override
    {
        // The page's "no folder" is the empty id; the local vault has a marker of its own.
        if (m_notifier)
            m_notifier->setFilterFolder(id && id->isEmpty() ? std::optional(kStandaloneNoFolder) : id);
    }
    void selectItem(const QString &id) override
    {
        if (m_notifier)
            m_notifier->selectItem(id);
    }
    void clearSelection() override
    {
        if (m_notifier)
            m_notifier->selectItem(std::nullopt);
    }
    void loadMore() override
    {
        if (m_notifier)
            launchReported(m_notifier->loadMore(), QStringLiteral("load more"));
    }

    // Answers from the map of the last published state; an id not in it, or a vault that is not
    // loaded, gives nullopt.
    std::optional<VaultItem> decryptedItem(const QString &id) const override
    {
        const auto it = m_items.constFind(id);
        return it == m_items.cend() ? std::nullopt : std::optional<VaultItem>(*it);
    }
    // Every value the detail copies is one of the item's: none is kept in a clipboard history,
    // and each is cleared after the same delay as in server mode.
    QCoro::Task<> copyToClipboard(QString text) override
    {
        if (m_notifier)
            co_await m_notifier->copyToClipboard(text);
    }
    QCoro::Task<> toggleFavorite(QString id) override
    {
        // Works on a copy: the cached item keeps its old flag until a new state is published.
        std::optional<VaultItem> item = decryptedItem(id);
        if (!item || !m_notifier)
            co_return;
        item->favorite = !item->favorite;
        co_await m_notifier->saveItem(*item);
    }
    // The local vault has no trash: deleting is for good.
    QCoro::Task<> softDeleteCipher(QString id) override { return permanentDeleteCipher(std::move(id)); }
    QCoro::Task<> permanentDeleteCipher(QString id) override
    {
        if (m_notifier)
            co_await m_notifier->deleteItem(id);
    }

    // Not offered by the local page's widgets.
    void sync() override {}
    void logout() override {}
    void setCollectionFilter(std::optional<QString>) override {}
    void setTagFilter(QSet<QString>) override {}
    void setShowTrash(bool) override {}
    void toggleBulkSelection(const QString &) override {}
    void clearBulkSelection() override {}
    void selectAllVisible() override {}
    QCoro::Task<> restoreCipher(QString) override { co_return; }
    QCoro::Task<> bulkSoftDelete() override { co_return; }
    QCoro::Task<> bulkPermanentDelete() override { co_return; }
    QCoro::Task<> renameFolder(QString, QString) override { co_return; }
    QCoro::Task<> deleteFolder(QString) override { co_return; }
    QCoro::Task<> deleteCollection(QString, QString) override { co_return; }

private:
    // One view per state, so that the list sees unchanged rows as the same rows.
    void publish(const StandaloneVaultState &state)
    {
        VaultPageView v;
        const auto *loaded = std::get_if<StandaloneVaultLoaded>(&state);
        // A state that is neither loaded nor loading ends up as NoValue. View, map and both source
        // lists are emptied together: an equal item list further down takes its shells from
        // m_view, so a list left over here would be paired with an empty view.
        if (!loaded) {
            v.status = std::holds_alternative<StandaloneVaultLoading>(state) ? VaultPageView::Status::Loading
                                                                             : VaultPageView::Status::NoValue;
            m_view = v;
            m_items = {};
            m_itemsFrom.clear();
            m_filteredFrom.clear();
            return;
        }
        v.status = VaultPageView::Status::Loaded;
        if (loaded->items == m_itemsFrom) {
            v.contents.shells = m_view.contents.shells;
        } else {
            // A large vault's writes bring the map with them, made on a worker.
            const VaultItemMap *ready = loaded->readyItemsById();
            // The old map goes in with the list it came from and the new list, so m_itemsFrom may
            // only be overwritten afterwards.
            m_items = ready ? *ready : standaloneItemsById(m_items, m_itemsFrom, loaded->items);
            m_itemsFrom = loaded->items;
            v.contents.shells = loaded->shells();
        }
        // The shells stand where their items stand: the filtered list is picked from them.
        std::vector<qsizetype> filtered = loaded->filteredIndexes();
        // Equal positions are not enough for reuse: {0, 2} can mean other rows once the items have
        // changed, so the shells must also still be the same storage.
        if (filtered == m_filteredFrom && v.contents.shells.isSharedWith(m_view.contents.shells) && m_view.isLoaded()) {
            v.filteredShells = m_view.filteredShells;
        } else if (qsizetype(filtered.size()) == v.contents.shells.size()) {
            v.filteredShells = v.contents.shells; // nothing filtered out
            m_filteredFrom = std::move(filtered);
        } else {
            v.filteredShells.reserve(qsizetype(filtered.size()));
            for (qsizetype i : filtered)
                v.filteredShells.append(v.contents.shells.at(i));
            m_filteredFrom = std::move(filtered);
        }
        v.contents.fullItems = m_items;
        v.contents.folders = loaded->folders == m_view.contents.folders ? m_view.contents.folders : loaded->folders;
        v.filter.searchQuery = loaded->searchQuery;
        v.filter.typeFilter = loaded->filterType;
        // Undoes the mapping of setFolderFilter(), so the page sees the empty id for "no folder".
        v.filter.selectedFolderId = loaded->filterFolderId == kStandaloneNoFolder ? std::optional(QString())
                                                                                  : loaded->filterFolderId;
        v.selection.selectedItemId = loaded->selectedItemId;
        if (const std::optional<VaultItem> item = loaded->selectedItem())
            v.selectedItemFolderId = item->folderId;
        v.hasMore = loaded->hasMore;
        v.isLoadingMore = loaded->isLoadingMore;
        // Replaced last, because the steps above still read the previous view from m_view.
        m_view = v;
    }

    // Turns null when the notifier is destroyed; the actions check it and then do nothing.
    QPointer<StandaloneVaultNotifier> m_notifier;
    ProviderSubscription m_subscription;
    VaultPageView m_view;
    VaultItemMap m_items;
    QList<VaultItem> m_itemsFrom;
    std::vector<qsizetype> m_filteredFrom; // where the listed items stood in m_itemsFrom
};

} // namespace

std::shared_ptr<VaultPageBackend> makeStandaloneVaultPageBackend(Ref &ref)
{
    return std::make_shared<StandaloneVaultPageBackend>(ref.container(),
                                                        ref.read(standaloneVaultNotifierProvider.notifier));
}
