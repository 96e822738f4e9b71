/*
 * Turns published vault states into what the page shows. publish() takes a state apart into
 * shells, items by id and folders, and keeps the former ones where nothing changed; view() then
 * runs a filter's search over those contents or reuses the last one. The shared m_contents pointer
 * links the two: a new pointer, like a new filter, makes the search run again.
 */
#include "features/local_vault/domain/local_page_view.h"

#include "features/local_vault/domain/local_items_by_id.h"

void LocalPageView::publish(const LocalVaultState &state)
{
    VaultPageView v;
    const auto *loaded = std::get_if<LocalVaultLoaded>(&state);
    if (!loaded) {
        // Leaving the loaded state also drops the kept searches, since they hold the contents.
        v.status = std::holds_alternative<LocalVaultLoading>(state) ? VaultPageView::Status::Loading
                                                                    : VaultPageView::Status::NoValue;
        m_view = v;
        m_loaded.reset();
        m_items = {};
        m_itemsFrom.clear();
        m_contents.reset();
        m_whole = {};
        m_filtered = {};
        return;
    }
    v.status = VaultPageView::Status::Loaded;
    // The first load of an empty vault equals the cleared m_itemsFrom, so the status is tested
    // too.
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
    // An equal folder list is swapped for the former one, which lets the sharing test below
    // succeed.
    v.contents.folders = loaded->folders == m_view.contents.folders ? m_view.contents.folders : loaded->folders;
    v.hasMore = loaded->hasMore;
    v.isLoadingMore = loaded->isLoadingMore;
    // Compares storage, not values: a state that differs just in hasMore or isLoadingMore keeps
    // the pointer and so the searches.
    if (!m_contents || !m_contents->shells.isSharedWith(v.contents.shells)
        || !m_contents->fullItems.isSharedWith(v.contents.fullItems)
        || !m_contents->folders.isSharedWith(v.contents.folders))
        m_contents = std::make_shared<const VaultContents>(v.contents);
    m_view = v;
    m_loaded = *loaded;
}

VaultPageView LocalPageView::view(const VaultFilter &filter) const
{
    VaultPageView v = m_view;
    if (!m_loaded)
        return v;
    const bool whole = filter == VaultFilter();
    Searched &searched = whole ? m_whole : m_filtered;
    if (!searched.search || searched.contents != m_contents || searched.filter != filter) {
        // Both share one cache of the texts searched, lent by whichever was made first.
        const Searched &other = whole ? m_filtered : m_whole;
        // The slot's own former search comes first as the source of caches, then the other slot's.
        const VaultSearch *previous = searched.search ? searched.search.get() : other.search.get();
        const QStringList *texts = m_loaded->readySearchTexts();
        searched.search = std::make_shared<const VaultSearch>(m_contents, filter, nullptr, previous,
                                                              VaultSearchRules::localVault(),
                                                              texts ? std::optional(*texts) : std::nullopt);
        searched.filter = filter;
        searched.contents = m_contents;
    }
    v.filteredShells = searched.search->filteredShells();
    return v;
}
