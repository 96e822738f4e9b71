#include "features/local_vault/domain/local_page_view.h"

#include "features/local_vault/domain/local_items_by_id.h"

void LocalPageView::publish(const LocalVaultState &state)
{
    VaultPageView v;
    const auto *loaded = std::get_if<LocalVaultLoaded>(&state);
    if (!loaded) {
        v.status = std::holds_alternative<LocalVaultLoading>(state) ? VaultPageView::Status::Loading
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
        m_items = ready ? *ready : standaloneItemsById(m_items, m_itemsFrom, loaded->items);
        m_itemsFrom = loaded->items;
        v.contents.shells = loaded->shells();
    }
    // The shells stand where their items stand: the filtered list is picked from them.
    std::vector<qsizetype> filtered = loaded->filteredIndexes();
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
    v.filter = loaded->filter;
    v.selection = loaded->selection;
    v.hasMore = loaded->hasMore;
    v.isLoadingMore = loaded->isLoadingMore;
    m_view = v;
}
