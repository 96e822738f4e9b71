/*
 * Builds each new vault state as a changed copy of an older one and shares what the change leaves
 * alone. The contents sit behind a shared pointer, computed views in a derived block that is
 * replaced when their inputs change, and search texts in a cache that copies go on sharing. Newly
 * decrypted items pass through prepareFullItems, which gathers what is needed from the state, then
 * run, which works on that alone, then withPreparedItems, which takes the result if shells and
 * items are still the same lists. The getters at the end fill the shared views on first use.
 */
#include "features/vault/domain/vault_state.h"

#include "features/vault/domain/vault_state_search.h"

#include <algorithm>
#include <array>

// Starts without decrypted items and with caches of its own, which no separately constructed state
// shares.
VaultStateLoaded::VaultStateLoaded(QList<VaultItemShell> shells, QList<VaultFolder> folders,
                                   QList<VaultCollection> collections, bool isOffline, int pendingWriteCount,
                                   ActiveVaultProfile activeProfile)
    : m_contents(std::make_shared<const VaultContents>(
        VaultContents{std::move(shells), {}, std::move(folders), std::move(collections)})),
      m_isOffline(isOffline), m_pendingWriteCount(pendingWriteCount), m_activeProfile(std::move(activeProfile)),
      m_derived(std::make_shared<Derived>()), m_textCache(std::make_shared<TextCache>())
{
}

VaultStateLoaded VaultStateLoaded::copyWith(const Changes &c) const
{
    VaultStateLoaded copy = *this;
    if (c.shells || c.fullItems || c.folders || c.collections) {
        VaultContents contents = *m_contents;
        if (c.shells)
            contents.shells = *c.shells;
        if (c.fullItems)
            contents.fullItems = *c.fullItems;
        if (c.folders)
            contents.folders = *c.folders;
        if (c.collections)
            contents.collections = *c.collections;
        copy.m_contents = std::make_shared<const VaultContents>(std::move(contents));
    }
    if (c.decryptProgress)
        copy.m_decryptProgress = *c.decryptProgress;
    // The whole filter goes in first, so a single field given beside it wins over the same field
    // inside it.
    if (c.filter)
        copy.m_filter = *c.filter;
    if (c.searchQuery)
        copy.m_filter.searchQuery = *c.searchQuery;
    // Called for its value, which may be none and then clears the type filter; without a function
    // the old choice stays.
    if (c.typeFilter)
        copy.m_filter.typeFilter = c.typeFilter();
    if (c.selectedFolderId)
        copy.m_filter.selectedFolderId = c.selectedFolderId();
    if (c.selectedCollectionId)
        copy.m_filter.selectedCollectionId = c.selectedCollectionId();
    if (c.selectedTags)
        copy.m_filter.selectedTags = *c.selectedTags;
    if (c.showTrash)
        copy.m_filter.showTrash = *c.showTrash;
    if (c.selectedItemId)
        copy.m_selection.selectedItemId = c.selectedItemId();
    if (c.bulkSelectedIds)
        copy.m_selection.bulkSelectedIds = *c.bulkSelectedIds;
    if (c.isSaving)
        copy.m_isSaving = *c.isSaving;
    if (c.pendingWriteCount)
        copy.m_pendingWriteCount = *c.pendingWriteCount;
    if (c.refusedWrites)
        copy.m_refusedWrites = *c.refusedWrites;
    if (c.activeProfile)
        copy.m_activeProfile = c.activeProfile();
    // The derived views follow these fields alone; a copy that changes none of them (progress,
    // selection, saving) keeps what was computed, the filtered list above all.
    const bool derivedInputsChanged = c.shells || c.fullItems || c.folders || c.collections
                                      || (c.filter && *c.filter != m_filter) || c.searchQuery
                                      || c.typeFilter || c.selectedFolderId || c.selectedCollectionId || c.selectedTags
                                      || c.showTrash || c.activeProfile;
    // A new block rather than an emptied one, because the older state still reads the block both
    // copies hold.
    if (derivedInputsChanged)
        copy.m_derived = std::make_shared<Derived>();
    return copy;
}

VaultStateLoaded VaultStateLoaded::withFullItem(const VaultItem &item) const
{
    return withFullItems({item});
}

VaultStateLoaded VaultStateLoaded::withFullItems(const QList<VaultItem> &items) const
{
    QList<std::shared_ptr<const VaultItem>> shared;
    shared.reserve(items.size());
    for (const VaultItem &item : items)
        shared.append(std::make_shared<const VaultItem>(item));
    return withFullItems(shared);
}

VaultStateLoaded VaultStateLoaded::withFullItems(const QList<std::shared_ptr<const VaultItem>> &items) const
{
    PreparedItems prepared = prepareFullItems(items);
    prepared.run();
    // The result is present here: the items were prepared from this very state, so its lists are
    // still the shared ones.
    return *withPreparedItems(prepared);
}

VaultStateLoaded::PreparedItems VaultStateLoaded::prepareFullItems(QList<std::shared_ptr<const VaultItem>> items) const
{
    PreparedItems p;
    p.m_shells = m_contents->shells;
    p.m_base = m_contents->fullItems;
    // Search texts that were current for this state stay current for the next one with only
    // the new items' entries replaced, rather than being looked up again for every shell.
    // Without decrypted items, they are the new items' alone. Made on the worker, they are
    // ready when the first search comes.
    const std::shared_ptr<const ItemTexts> &cached = m_textCache->items;
    // Compares by sharing, not by content: cached texts made for another shell list or another
    // item map are not built upon. If decrypted items exist but no such texts do, no shell texts
    // are set and run makes no table of item texts.
    if (cached && cached->fullItems.isSharedWith(m_contents->fullItems)
        && cached->shellTexts->shells.isSharedWith(m_contents->shells))
        p.m_baseTexts = cached;
    if (p.m_baseTexts) {
        p.m_shellTexts = p.m_baseTexts->shellTexts;
    } else if (m_contents->fullItems.isEmpty()) {
        // Called for its effect of filling the derived block, which the next line reads.
        shellTexts();
        p.m_shellTexts = m_derived->shellTexts;
    }
    if (p.m_shellTexts)
        p.m_shellTexts->indexesById(); // made here: the worker only reads it
    p.m_baseOrder = m_derived->fullItemOrder;
    p.m_known.reserve(items.size());
    // Kept parallel to the items, with a null entry for an id that has no text yet; run pairs the
    // two by index.
    for (const std::shared_ptr<const VaultItem> &item : items)
        p.m_known.append(m_textCache->itemTextById.value(item->id));
    p.m_items = std::move(items);
    return p;
}

void VaultStateLoaded::PreparedItems::run()
{
    m_map = m_base;
    m_texts.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const VaultItem &item = *m_items.at(i);
        // Tested before the insert, so an id that comes twice is added to the order once, while
        // its later version replaces the earlier one in the map.
        if (!m_map.contains(item.id))
            m_added.append(item.id);
        m_map.insert(item.id, m_items.at(i));
        const std::shared_ptr<const ItemText> &known = m_known.at(i);
        // A text made from an older version of the item fails isTextOf and is made anew.
        m_texts.append(known && isTextOf(*known, item) ? known : makeItemText(item));
    }
    // An order already asked for (the tray reads it after every change) grows by the new ids
    // instead of being sorted again.
    if (m_baseOrder)
        m_order = *m_baseOrder + m_added;
    if (m_shellTexts) {
        // Works on a copy because other states may be reading the base texts. The copy shares
        // their blocks, and set duplicates just the blocks it touches: with 1,200 shells in 3
        // blocks, items at indexes 0 to 99 cost one block.
        auto t = m_baseTexts ? std::make_shared<ItemTexts>(*m_baseTexts) : std::make_shared<ItemTexts>();
        if (!m_baseTexts) {
            t->shellTexts = m_shellTexts;
            t->entries.resize(size_t(m_shellTexts->shells.size()));
        }
        t->fullItems = m_map;
        const QMultiHash<QString, qsizetype> &indexes = m_shellTexts->indexesById();
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const QString &id = m_items.at(i)->id;
            // An id listed twice in the shells gets its text at both places, and an id that no
            // shell has sets nothing.
            for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
                t->entries.set(size_t(*it), m_texts.at(i));
        }
        m_itemTexts = t;
    }
    m_done = true;
}

std::optional<VaultStateLoaded> VaultStateLoaded::withPreparedItems(const PreparedItems &p) const
{
    // Refuses a result that was never run, or one worked out from lists this state no longer
    // holds, since taking it would undo the changes made meanwhile. The check comes before any
    // cache is touched.
    if (!p.m_done || !m_contents->fullItems.isSharedWith(p.m_base) || !m_contents->shells.isSharedWith(p.m_shells))
        return std::nullopt;
    VaultStateLoaded next = copyWith({.fullItems = p.m_map});
    // The copy starts with an empty derived block, so the order is carried over by hand. If it was
    // first asked for after the preparation, the result has none and the added ids are appended to
    // this state's order instead.
    if (m_derived->fullItemOrder)
        next.m_derived->fullItemOrder = p.m_order ? *p.m_order : *m_derived->fullItemOrder + p.m_added;
    // Without a search, decrypted items change nothing the list filters on: the list stays.
    if (m_filter.searchQuery.isEmpty() && m_derived->filtered)
        next.m_derived->filtered = m_derived->filtered;
    // The cache is the one the new state shares, so its next search finds these texts; without a
    // new table the old one stays.
    if (p.m_itemTexts)
        m_textCache->items = p.m_itemTexts;
    QHash<QString, std::shared_ptr<const ItemText>> &byId = m_textCache->itemTextById;
    for (qsizetype i = 0; i < p.m_items.size(); ++i)
        byId.insert(p.m_items.at(i)->id, p.m_texts.at(i));
    return next;
}

VaultStateLoaded VaultStateLoaded::withItemsChanged(
    const QSet<QString> &ids, const std::function<std::optional<VaultItemShell>(const VaultItemShell &)> &shell,
    const std::function<std::optional<VaultItem>(const VaultItem &)> &item, Changes more) const
{
    QList<VaultItemShell> shells;
    shells.reserve(m_contents->shells.size());
    // Keeps the order of the list. A shell whose id is not named passes unchanged, and one for
    // which the callback returns nothing is dropped.
    for (const VaultItemShell &s : m_contents->shells) {
        if (!ids.contains(s.id))
            shells.append(s);
        else if (auto changed = shell(s))
            shells.append(*changed);
    }
    VaultItemMap items = m_contents->fullItems;
    // Goes by id rather than by shell, so a decrypted item is changed or removed even if no shell
    // lists it. An id not decrypted yet is skipped without calling the callback.
    for (const QString &id : ids) {
        const auto it = items.constFind(id);
        if (it == items.cend())
            continue;
        if (auto changed = item(*it))
            items.insert(id, *changed);
        else
            items.remove(id);
    }
    // These two replace any shells or items the caller put in `more`; its other changes are
    // applied in the same copy.
    more.shells = shells;
    more.fullItems = items;
    return copyWith(more);
}

const QList<VaultItemShell> &VaultStateLoaded::activeShells() const
{
    return shellTexts().active;
}

const QList<VaultItemShell> &VaultStateLoaded::trashedShells() const
{
    return shellTexts().trashed;
}

void VaultStateLoaded::prepareViews() const
{
    // Called for what they cache, not for their results; allTags also makes sure the shell texts
    // exist for the index below.
    filteredShells();
    allTags();
    m_derived->shellTexts->indexesById();
    // Grown once here: growing it while the items are decrypted rehashes it on the UI thread.
    m_textCache->itemTextById.reserve(m_contents->shells.size());
}

bool VaultStateLoaded::listsRevision(const QString &id, const QDateTime &revisionDate) const
{
    shellTexts();
    const QMultiHash<QString, qsizetype> &indexes = m_derived->shellTexts->indexesById();
    // Entries with equal keys stand next to each other in the hash, so the walk ends at the first
    // other id. One matching shell among duplicates is enough.
    for (auto it = indexes.constFind(id); it != indexes.cend() && it.key() == id; ++it)
        if (m_derived->shellTexts->shells.at(*it).revisionDate == revisionDate)
            return true;
    return false;
}

const QStringList &VaultStateLoaded::allTags() const
{
    const ShellTexts &texts = shellTexts();
    // Gathered from active shells, so a tag found just in the trash is left out. The set removes
    // duplicates, and the plain string order puts "Zoo" before "apple". The result is kept with
    // the shell texts, so states sharing them do not gather it again.
    if (!texts.tags) {
        QSet<QString> tags;
        for (const VaultItemShell &s : texts.active)
            for (const QString &tag : s.tags)
                tags.insert(tag);
        QStringList list(tags.cbegin(), tags.cend());
        std::sort(list.begin(), list.end());
        m_derived->shellTexts->tags = list;
    }
    return *texts.tags;
}

const QStringList &VaultStateLoaded::fullItemOrder() const
{
    // Sorted out once per derived block; withPreparedItems later extends the kept order, which is
    // why recently decrypted ids may stand at its end.
    if (!m_derived->fullItemOrder)
        m_derived->fullItemOrder = m_contents->fullItems.idsInOrder();
    return *m_derived->fullItemOrder;
}

QList<VaultItem> VaultStateLoaded::items() const
{
    const QStringList &order = fullItemOrder();
    QList<VaultItem> list;
    list.reserve(order.size());
    for (const QString &id : order)
        list.append(m_contents->fullItems.value(id));
    return list;
}

std::optional<VaultItem> VaultStateLoaded::selectedItem() const
{
    if (!m_selection.selectedItemId)
        return std::nullopt;
    // A selected item that is not decrypted yet gives none, the same as no selection;
    // isDecryptingSelected tells the two apart.
    const auto it = m_contents->fullItems.constFind(*m_selection.selectedItemId);
    if (it == m_contents->fullItems.cend())
        return std::nullopt;
    return *it;
}

bool VaultStateLoaded::isDecryptingSelected() const
{
    return m_selection.selectedItemId && !m_contents->fullItems.contains(*m_selection.selectedItemId);
}

int VaultStateLoaded::countByType(CipherType type) const
{
    // Trashed items are not in this number, as the counts keep them apart from the types.
    return shellTexts().counts->active(type);
}

std::shared_ptr<const VaultShellCounts> VaultStateLoaded::shellCounts() const
{
    return shellTexts().counts;
}
