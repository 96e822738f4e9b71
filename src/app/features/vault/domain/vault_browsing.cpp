/*
 * Keeps the page's filter and selection for whichever vault store is set, and asks that store for
 * the matching list. Most setters build a new filter or selection from the current one and pass it
 * to applyFilter() or setSelection(), which store it, call changed() and then tell the store which
 * item is shown. A search is different: it runs as a coroutine and takes effect once the store has
 * prepared its list, unless a shared flag has cancelled it. Signals from the store flow back
 * through follow(), so that choices do not outlast the things they name.
 */
#include "features/vault/domain/vault_browsing.h"

#include "core/error_reporter.h"
#include "features/vault/domain/vault_store.h"

#include <algorithm>

VaultBrowsing::VaultBrowsing(std::shared_ptr<VaultStore> store, std::function<void()> changed)
    : m_store(std::move(store)), m_changed(std::move(changed))
{
    follow();
}

VaultBrowsing::~VaultBrowsing()
{
    // The connections name no receiver object, so Qt does not end them with this one. The store is
    // shared and may live on, and its signals would then call into a destroyed object.
    for (const QMetaObject::Connection &connection : std::as_const(m_storeConnections))
        QObject::disconnect(connection);
    cancelSearch();
}

void VaultBrowsing::follow()
{
    VaultStore *store = m_store.get();
    // Replaces the old handles, so earlier connections must be cut before this runs again, as
    // setStore() does.
    m_storeConnections = {
        // The next session starts with nothing chosen on the page.
        QObject::connect(store, &VaultSession::sessionEnded, [this] { reset(); }),
        QObject::connect(store, &VaultStore::contentsChanged,
                         [this](const VaultContents &contents) { keepWithin(contents); }),
        QObject::connect(store, &VaultStore::itemSaved, [this](const QString &id) { selectItem(id); }),
        QObject::connect(store, &VaultStore::shownItemLeft,
                         [this](bool ticked) {
                             selectItem(std::nullopt);
                             if (ticked)
                                 clearBulkSelection();
                         }),
    };
}

// The old connections are cut before the new ones overwrite their handles. The closing reset()
// also cancels a running search, which holds the old store by its own pointer until it returns.
void VaultBrowsing::setStore(std::shared_ptr<VaultStore> store)
{
    if (store == m_store)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_storeConnections))
        QObject::disconnect(connection);
    m_store = std::move(store);
    follow();
    reset();
}

bool VaultBrowsing::isLoaded() const
{
    // As the page sees it: the store lists its contents.
    return m_store->listing(m_filter).isLoaded();
}

void VaultBrowsing::changed()
{
    if (m_changed)
        m_changed();
}

// Filter and selection are filled in only for a loaded list; before that the page gets the store's
// answer as it is.
VaultPageView VaultBrowsing::view() const
{
    VaultPageView view = m_store->listing(m_filter);
    if (view.isLoaded()) {
        view.filter = m_filter;
        view.selection = m_selection;
    }
    return view;
}

// Does nothing for an equal selection. The new one is stored before changed(), so a listener
// calling view() sees it. Ticking items alone does not call showItem().
void VaultBrowsing::setSelection(VaultSelection selection)
{
    if (selection == m_selection)
        return;
    const bool shownChanged = selection.selectedItemId != m_selection.selectedItemId;
    m_selection = std::move(selection);
    changed();
    if (shownChanged)
        m_store->showItem(m_selection.selectedItemId);
}

// Sets the flag the running search shares, then lets go of it. May be called with no search
// running.
void VaultBrowsing::cancelSearch()
{
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    m_searchCancelled.reset();
}

void VaultBrowsing::setSearchQuery(const QString &query)
{
    // Whatever a key asks for, a search started by an earlier key has nothing more to say.
    cancelSearch();
    const VaultPageView now = m_store->listing(m_filter);
    if (!now.isLoaded())
        return;
    // m_filter keeps the old query until the search has its list, so the page goes on showing the
    // former result meanwhile.
    VaultFilter next = m_filter;
    next.searchQuery = query;
    // A query searches the whole vault: a vault read in pages reads the rest, and the list grows
    // as it arrives.
    if (!query.isEmpty() && m_store->paging() && now.hasMore)
        launchReported(m_store->complete(), QStringLiteral("search"));
    // The query already applies, so there is nothing to search. With "ab" applied, typing "abc"
    // and deleting the "c" ends here: the search for "abc" was cancelled above, and just the shown
    // item is dropped while the ticks stay.
    if (next == m_filter) {
        setSelection(VaultSelection{.bulkSelectedIds = m_selection.bulkSelectedIds});
        return;
    }
    // Made before the launch, since the search may finish without waiting and then resets this
    // member itself.
    m_searchCancelled = std::make_shared<std::atomic<bool>>(false);
    launchReported(searchThenList(std::move(next), m_searchCancelled), QStringLiteral("search"));
}

// Does not touch this object after its wait once cancelled: its end, or another store, cancels.
QCoro::Task<> VaultBrowsing::searchThenList(VaultFilter filter, std::shared_ptr<std::atomic<bool>> cancelled)
{
    // Keeps the store alive through the wait even if this object is destroyed or given another
    // store.
    const std::shared_ptr<VaultStore> store = m_store;
    QCoro::Task<bool> listing = store->prepareListing(filter, cancelled);
    const bool listed = co_await listing;
    // The flag has to be read before any member is used, because this object may be gone when it
    // is set.
    if (cancelled->load() || !listed)
        co_return;
    m_searchCancelled.reset();
    // A choice made meanwhile stays: the query settles with it.
    m_filter.searchQuery = filter.searchQuery;
    // The item shown may not be among the results, so none is shown; the ticks stay.
    m_selection.selectedItemId.reset();
    changed();
    m_store->showItem(std::nullopt);
}

// The common end of the filter setters: stores the filter, drops the shown item and keeps the
// ticks. Both are stored before changed(), so a listener sees them together.
void VaultBrowsing::applyFilter(const VaultFilter &filter)
{
    // The trash starts without a search: one still running for the list left has nothing more
    // to say. Any other choice keeps it; it settles with that choice.
    if (filter.showTrash != m_filter.showTrash || filter.searchQuery != m_filter.searchQuery)
        cancelSearch();
    const bool shown = m_selection.selectedItemId.has_value();
    m_filter = filter;
    m_selection.selectedItemId.reset();
    changed();
    if (shown)
        m_store->showItem(std::nullopt);
}

// Drops the folder and leaves the trash, but keeps collection, tags and query, so a type narrows a
// chosen collection. The other way round, choosing a collection drops the type.
void VaultBrowsing::setTypeFilter(std::optional<CipherType> type)
{
    if (!isLoaded())
        return;
    VaultFilter filter = m_filter;
    filter.typeFilter = type;
    filter.selectedFolderId.reset();
    filter.showTrash = false;
    applyFilter(filter);
}

void VaultBrowsing::setFolderFilter(std::optional<QString> id)
{
    if (!isLoaded())
        return;
    VaultFilter filter = m_filter;
    filter.typeFilter.reset();
    filter.selectedFolderId = std::move(id);
    filter.selectedCollectionId.reset();
    filter.showTrash = false;
    applyFilter(filter);
}

void VaultBrowsing::setCollectionFilter(std::optional<QString> id)
{
    if (!isLoaded() || !m_store->browsingFeatures().collections)
        return;
    VaultFilter filter = m_filter;
    filter.typeFilter.reset();
    filter.selectedFolderId.reset();
    filter.selectedCollectionId = std::move(id);
    filter.showTrash = false;
    applyFilter(filter);
}

// Narrows the current list: unlike the other choices it changes nothing else in the filter, and it
// stays in the trash if that is shown.
void VaultBrowsing::setTagFilter(QSet<QString> tags)
{
    if (!isLoaded() || !m_store->browsingFeatures().tags)
        return;
    VaultFilter filter = m_filter;
    filter.selectedTags = std::move(tags);
    applyFilter(filter);
}

void VaultBrowsing::setShowTrash(bool show)
{
    // The trash, and the way back from it, start with nothing chosen and no search.
    if (isLoaded() && m_store->browsingFeatures().trash)
        applyFilter(VaultFilter{.showTrash = show});
}

void VaultBrowsing::selectItem(std::optional<QString> id)
{
    if (isLoaded())
        setSelection(VaultSelection{.selectedItemId = std::move(id), .bulkSelectedIds = m_selection.bulkSelectedIds});
}

// removeOne() says whether the id was there; if not, it goes to the end. From a, b, toggling a
// gives b, and toggling it again gives b, a.
void VaultBrowsing::toggleBulkSelection(const QString &id)
{
    if (!isLoaded() || !m_store->browsingFeatures().bulkSelection)
        return;
    VaultSelection next = m_selection;
    if (!next.bulkSelectedIds.removeOne(id))
        next.bulkSelectedIds.append(id);
    setSelection(std::move(next));
}

void VaultBrowsing::clearBulkSelection()
{
    if (isLoaded() && m_store->browsingFeatures().bulkSelection)
        setSelection(VaultSelection{.selectedItemId = m_selection.selectedItemId});
}

// Replaces the ticks rather than adding to them: items ticked earlier but not in the current list
// lose theirs. The order is that of the list.
void VaultBrowsing::selectAllVisible()
{
    if (!isLoaded() || !m_store->browsingFeatures().bulkSelection)
        return;
    VaultSelection next = m_selection;
    next.bulkSelectedIds.clear();
    const VaultPageView now = view();
    next.bulkSelectedIds.reserve(now.filteredShells.size());
    for (const VaultItemShell &s : std::as_const(now.filteredShells))
        next.bulkSelectedIds.append(s.id);
    setSelection(std::move(next));
}

// Drops the choices that name something no longer in the store's contents, and leaves the rest as
// they were.
void VaultBrowsing::keepWithin(const VaultContents &contents)
{
    const bool folderChosen = m_filter.selectedFolderId && !m_filter.selectedFolderId->isEmpty();
    const bool chosen = folderChosen || m_filter.selectedCollectionId || m_selection.selectedItemId
                        || !m_selection.bulkSelectedIds.isEmpty();
    // With nothing chosen there is nothing to check, and the lists kept for comparison are
    // released.
    if (!chosen) {
        m_keptWithin = {};
        return;
    }
    // Compares the lists' shared data, not their elements, so it costs the same for a vault of any
    // size. Holding copies makes this sound: a list changed later gets data of its own and no
    // longer matches.
    if (m_keptWithin.shells.isSharedWith(contents.shells) && m_keptWithin.folders.isSharedWith(contents.folders)
        && m_keptWithin.collections.isSharedWith(contents.collections))
        return;
    m_keptWithin = VaultContents{contents.shells, {}, contents.folders, contents.collections};

    VaultFilter kept = m_filter;
    // "" is the items without a folder, which always exist.
    if (folderChosen && std::none_of(contents.folders.cbegin(), contents.folders.cend(), [&kept](const VaultFolder &f) {
            return f.id == *kept.selectedFolderId;
        }))
        kept.selectedFolderId.reset();
    if (kept.selectedCollectionId
        && std::none_of(contents.collections.cbegin(), contents.collections.cend(),
                        [&kept](const VaultCollection &c) { return c.id == *kept.selectedCollectionId; }))
        kept.selectedCollectionId.reset();
    // One pass over the list for every id asked for, however many items are ticked.
    VaultSelection chosenNow = m_selection;
    if (chosenNow.selectedItemId || !chosenNow.bulkSelectedIds.isEmpty()) {
        QSet<QString> asked(chosenNow.bulkSelectedIds.cbegin(), chosenNow.bulkSelectedIds.cend());
        if (chosenNow.selectedItemId)
            asked.insert(*chosenNow.selectedItemId);
        QSet<QString> found;
        for (const VaultItemShell &s : contents.shells)
            if (asked.contains(s.id))
                found.insert(s.id);
        if (chosenNow.selectedItemId && !found.contains(*chosenNow.selectedItemId))
            chosenNow.selectedItemId.reset();
        // Keeps the order of the ticks: of a, b, c with b gone, a, c remain.
        chosenNow.bulkSelectedIds.removeIf([&found](const QString &id) { return !found.contains(id); });
    }
    if (kept == m_filter && chosenNow == m_selection)
        return;
    // Does the work of setSelection() here, so that a filter and a selection changed together
    // cause one changed() and not two.
    const bool shownChanged = chosenNow.selectedItemId != m_selection.selectedItemId;
    m_filter = kept;
    m_selection = chosenNow;
    changed();
    if (shownChanged)
        m_store->showItem(m_selection.selectedItemId);
}

// Back to no filter and no selection. The kept lists go too, so the next contents are checked
// anew. When nothing was chosen, changed() is not called.
void VaultBrowsing::reset()
{
    cancelSearch();
    m_keptWithin = {};
    if (m_filter == VaultFilter() && m_selection == VaultSelection())
        return;
    m_filter = {};
    m_selection = {};
    changed();
}
