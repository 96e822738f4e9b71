#include "features/local_vault/domain/local_vault_state.h"

#include "features/local_vault/domain/local_search_text.h"

#include <QSet>
#include <QStringMatcher>

struct LocalVaultLoaded::SearchTexts
{
    QList<VaultItem> items; // the list these texts belong to
    QStringList haystacks;  // standaloneSearchText of each item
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
    if (c.items && !c.items->isSharedWith(items)) {
        // The texts of the former items stay with the states that hold those items.
        copy.searchCache = {};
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
    return made->shells;
}

const LocalVaultLoaded::SearchTexts &LocalVaultLoaded::searchTexts() const
{
    std::shared_ptr<const SearchTexts> &cached = *searchCache.slot;
    if (cached && cached->items.isSharedWith(items))
        return *cached;
    auto t = std::make_shared<SearchTexts>();
    t->items = items;
    t->haystacks.reserve(items.size());
    for (const VaultItem &item : items)
        t->haystacks.append(standaloneSearchText(item));
    cached = t;
    return *cached;
}

QList<VaultItem> LocalVaultLoaded::filteredItems(const VaultFilter &filter) const
{
    QList<VaultItem> out;
    for (qsizetype i : filteredIndexes(filter))
        out << items.at(i);
    return out;
}

std::vector<qsizetype> LocalVaultLoaded::filteredIndexes(const VaultFilter &filter) const
{
    const QString query = filter.searchQuery.toLower();
    // A folder id names the first folder listed with it; an item whose folder is unknown
    // matches no folder name.
    QSet<QString> foundFolders;
    QSet<QString> seenFolders;
    for (const VaultFolder &folder : folders) {
        if (seenFolders.contains(folder.id))
            continue;
        seenFolders.insert(folder.id);
        if (folder.name.toLower().contains(query))
            foundFolders.insert(folder.id);
    }
    const auto inFoundFolder = [&](const VaultItem &item) {
        return item.folderId && foundFolders.contains(*item.folderId);
    };
    // The separator in a query would match across two texts: such a query compares field by field.
    const auto fieldByField = [&](const VaultItem &item) {
        if (item.name.toLower().contains(query) || (item.notes && item.notes->toLower().contains(query)))
            return true;
        if (item.login) {
            if (item.login->username && item.login->username->toLower().contains(query))
                return true;
            for (const QString &uri : item.login->uris) {
                if (uri.toLower().contains(query))
                    return true;
            }
        }
        return false;
    };
    const bool plainQuery = !query.contains(QChar(0));
    const QStringList *haystacks = query.isEmpty() || !plainQuery ? nullptr : &searchTexts().haystacks;
    const QStringMatcher matcher(query);

    std::vector<qsizetype> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const VaultItem &item = items.at(i);
        if (const std::optional<QString> &folderId = filter.selectedFolderId) {
            if (folderId->isEmpty() ? item.folderId && !item.folderId->isEmpty() : item.folderId != folderId)
                continue;
        }
        if (filter.typeFilter && item.type != *filter.typeFilter)
            continue;
        if (!query.isEmpty()) {
            const bool found = haystacks ? matcher.indexIn(haystacks->at(i)) >= 0 : fieldByField(item);
            if (!found && !inFoundFolder(item))
                continue;
        }
        out.push_back(i);
    }
    return out;
}
