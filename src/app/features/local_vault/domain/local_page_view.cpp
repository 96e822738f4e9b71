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
        m_loaded.reset();
        m_items = {};
        m_itemsFrom.clear();
        m_filteredFor.reset();
        m_filteredShellsFrom.clear();
        m_filteredFoldersFrom.clear();
        m_filteredFrom.clear();
        m_filtered.clear();
        return;
    }
    v.status = VaultPageView::Status::Loaded;
    if (loaded->items == m_itemsFrom && m_view.isLoaded()) {
        v.contents.shells = m_view.contents.shells;
    } else {
        // A large vault's writes bring the map with them, made on a worker.
        const VaultItemMap *ready = loaded->readyItemsById();
        m_items = ready ? *ready : standaloneItemsById(m_items, m_itemsFrom, loaded->items);
        m_itemsFrom = loaded->items;
        v.contents.shells = loaded->shells();
    }
    v.contents.fullItems = m_items;
    v.contents.folders = loaded->folders == m_view.contents.folders ? m_view.contents.folders : loaded->folders;
    v.hasMore = loaded->hasMore;
    v.isLoadingMore = loaded->isLoadingMore;
    m_view = v;
    m_loaded = *loaded;
}

VaultPageView LocalPageView::view(const VaultFilter &filter) const
{
    VaultPageView v = m_view;
    if (!m_loaded)
        return v;
    const QList<VaultItemShell> &shells = m_view.contents.shells;
    const bool sameContents = m_filteredShellsFrom.isSharedWith(shells)
                              && m_filteredFoldersFrom.isSharedWith(m_view.contents.folders);
    if (!sameContents || !m_filteredFor || *m_filteredFor != filter) {
        // The shells stand where their items stand: the filtered list is picked from them, and
        // the same picks from the same shells hand on the same list.
        std::vector<qsizetype> filtered = m_loaded->filteredIndexes(filter);
        if (!sameContents || !m_filteredFor || filtered != m_filteredFrom) {
            if (qsizetype(filtered.size()) == shells.size()) {
                m_filtered = shells; // nothing filtered out
            } else {
                QList<VaultItemShell> list;
                list.reserve(qsizetype(filtered.size()));
                for (qsizetype i : filtered)
                    list.append(shells.at(i));
                m_filtered = std::move(list);
            }
            m_filteredFrom = std::move(filtered);
        }
        m_filteredFor = filter;
        m_filteredShellsFrom = shells;
        m_filteredFoldersFrom = m_view.contents.folders;
    }
    v.filteredShells = m_filtered;
    return v;
}
