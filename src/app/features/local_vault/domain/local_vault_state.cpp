/*
 * Makes changed copies of the loaded state and keeps what is derived from its items: search texts,
 * shells and the map by id. A derived value is stored next to the list it was made from and is
 * handed out while the state's items still share that list's storage. Copies of a state share its
 * cache slots, so shells made for one are there for the others; copyWith() gives a state with
 * other items new slots.
 */
#include "features/local_vault/domain/local_vault_state.h"

struct LocalVaultLoaded::SearchTexts
{
    QList<VaultItem> items; // the list these texts belong to
    QStringList haystacks;  // VaultSearch::searchTextOf each item
};

struct LocalVaultLoaded::ItemShells
{
    QList<VaultItem> items; // the list these shells belong to
    QList<VaultItemShell> shells;
};

struct LocalVaultLoaded::ItemsById
{
    QList<VaultItem> items; // the list this map belongs to
    VaultItemMap byId;
};

LocalVaultLoaded LocalVaultLoaded::copyWith(const Changes &c) const
{
    LocalVaultLoaded copy = *this;
    copy.items = keepOr(c.items, items);
    copy.folders = keepOr(c.folders, folders);
    copy.totalCount = keepOr(c.totalCount, totalCount);
    copy.hasMore = keepOr(c.hasMore, hasMore);
    copy.isLoadingMore = keepOr(c.isLoadingMore, isLoadingMore);
    copy.isSaving = keepOr(c.isSaving, isSaving);
    copy.rowOffset = keepOr(c.rowOffset, rowOffset);
    // Derived values passed without `items`, or with the same list, are ignored, and the present
    // caches stay.
    if (c.items && !c.items->isSharedWith(items)) {
        // The texts of the former items stay with the states that hold those items.
        copy.searchCache = {};
        // A wrong number of texts is dropped, as they are matched to items by position.
        if (c.searchTexts && c.searchTexts->size() == copy.items.size())
            *copy.searchCache.slot = std::make_shared<const SearchTexts>(SearchTexts{copy.items, *c.searchTexts});
        copy.shellCache = {};
        if (c.shells && c.shells->size() == copy.items.size())
            *copy.shellCache.slot = std::make_shared<const ItemShells>(ItemShells{copy.items, *c.shells});
        copy.byIdCache = {};
        if (c.itemsById)
            *copy.byIdCache.slot = std::make_shared<const ItemsById>(ItemsById{copy.items, *c.itemsById});
    }
    return copy;
}

const QStringList *LocalVaultLoaded::readySearchTexts() const
{
    const std::shared_ptr<const SearchTexts> &cached = *searchCache.slot;
    // Assigning `items` directly leaves the cache in place, and this test then turns it down.
    return cached && cached->items.isSharedWith(items) ? &cached->haystacks : nullptr;
}

const QList<VaultItemShell> *LocalVaultLoaded::readyShells() const
{
    const std::shared_ptr<const ItemShells> &cached = *shellCache.slot;
    return cached && cached->items.isSharedWith(items) ? &cached->shells : nullptr;
}

const VaultItemMap *LocalVaultLoaded::readyItemsById() const
{
    const std::shared_ptr<const ItemsById> &cached = *byIdCache.slot;
    return cached && cached->items.isSharedWith(items) ? &cached->byId : nullptr;
}

const QList<VaultItemShell> &LocalVaultLoaded::shells() const
{
    if (const QList<VaultItemShell> *ready = readyShells())
        return *ready;
    auto made = std::make_shared<ItemShells>();
    made->items = items;
    made->shells.reserve(items.size());
    for (const VaultItem &item : items)
        made->shells.append(VaultItemShell::fromItem(item));
    *shellCache.slot = made;
    // The slot now owns `made`, so the reference outlives this call until the slot is refilled or
    // its last state goes.
    return made->shells;
}
