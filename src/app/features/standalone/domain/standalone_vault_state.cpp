/*
 * Derives new values from a loaded local vault state: a changed copy, the items that pass the
 * filters and search, and the selected item. The methods are const and leave the state as it was,
 * so a change takes effect only when the caller publishes the copy.
 */
#include "features/standalone/domain/standalone_vault_state.h"

StandaloneVaultLoaded StandaloneVaultLoaded::copyWith(const Changes &c) const
{
    StandaloneVaultLoaded copy = *this;
    copy.items = keepOr(c.items, items);
    copy.folders = keepOr(c.folders, folders);
    copy.totalCount = keepOr(c.totalCount, totalCount);
    copy.hasMore = keepOr(c.hasMore, hasMore);
    copy.isLoadingMore = keepOr(c.isLoadingMore, isLoadingMore);
    // The fields that can themselves be empty use applyTo instead of keepOr, since clearing them
    // differs from leaving them alone.
    copy.selectedItemId = c.selectedItemId.applyTo(selectedItemId);
    copy.searchQuery = keepOr(c.searchQuery, searchQuery);
    copy.filterType = c.filterType.applyTo(filterType);
    copy.filterFolderId = c.filterFolderId.applyTo(filterFolderId);
    copy.isSaving = keepOr(c.isSaving, isSaving);
    copy.rowOffset = keepOr(c.rowOffset, rowOffset);
    return copy;
}

QList<VaultItem> StandaloneVaultLoaded::filteredItems() const
{
    const QString query = searchQuery.toLower();
    // A missing or unknown folder gives an empty name, which no non-empty query matches.
    auto folderName = [this](const std::optional<QString> &id) -> QString {
        if (!id)
            return {};
        for (const VaultFolder &folder : folders) {
            if (folder.id == *id)
                return folder.name.toLower();
        }
        return {};
    };
    // Passwords are not searched. Both sides are lower-cased, so "MAIL" finds "Webmail".
    auto matches = [&](const VaultItem &item) {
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
        return folderName(item.folderId).contains(query);
    };

    QList<VaultItem> out;
    for (const VaultItem &item : items) {
        if (filterFolderId) {
            // kStandaloneNoFolder keeps only items without a folder. Any other id keeps exact
            // matches, so an item without a folder is dropped.
            if (*filterFolderId == kStandaloneNoFolder ? item.folderId.has_value() : item.folderId != filterFolderId)
                continue;
        }
        if (filterType && item.type != *filterType)
            continue;
        if (!query.isEmpty() && !matches(item))
            continue;
        out << item;
    }
    return out;
}

std::optional<VaultItem> StandaloneVaultLoaded::selectedItem() const
{
    // Searches all items, not the filtered ones, so a selection survives a filter that hides it.
    // An id no longer present gives no item.
    if (!selectedItemId)
        return std::nullopt;
    for (const VaultItem &item : items) {
        if (item.id == *selectedItemId)
            return item;
    }
    return std::nullopt;
}
