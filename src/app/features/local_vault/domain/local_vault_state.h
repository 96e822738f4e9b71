#pragma once

#include "features/vault/domain/clearable.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_map.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QList>
#include <QStringList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

struct LocalVaultLocked
{
    bool operator==(const LocalVaultLocked &) const = default;
};
struct LocalVaultLoading
{
    bool operator==(const LocalVaultLoading &) const = default;
};
// A failed unlock; it carries no message.
struct LocalVaultError
{
    bool operator==(const LocalVaultError &) const = default;
};

// The open local vault: the pages read so far (newest write first, items saved since at the
// front). The page's filter and selection are the page's (VaultBrowsing), and its list is the
// search's (VaultSearch, with the local vault's rules).
struct LocalVaultLoaded
{
    QList<VaultItem> items;
    QList<VaultFolder> folders;
    int totalCount = 0;
    bool hasMore = false;
    bool isLoadingMore = false;
    bool isSaving = false;
    // Database rows covered by the pages read: larger than the item count when rows could
    // not be opened, so the next page starts at the right row.
    int rowOffset = 0;

    // An argument left out (or absent) keeps the field.
    struct Changes
    {
        std::optional<QList<VaultItem>> items;
        std::optional<QList<VaultFolder>> folders;
        std::optional<int> totalCount;
        std::optional<bool> hasMore;
        std::optional<bool> isLoadingMore;
        std::optional<bool> isSaving;
        std::optional<int> rowOffset;
        // With `items`: each item's VaultSearch::searchTextOf, in the same order, so that a
        // search does not have to prepare them. Left out, the search makes them when first asked.
        std::optional<QStringList> searchTexts;
        // With `items`: each item's shell, in the same order. Left out, they are made when the
        // list first reads them.
        std::optional<QList<VaultItemShell>> shells;
        // With `items`: the items by id. Left out, the readers keep their own.
        std::optional<VaultItemMap> itemsById;
    };
    LocalVaultLoaded copyWith(const Changes &c) const;

    // The items' search texts when they were given with the items, else null; a change to the
    // items can then carry them over instead of preparing every item's text again.
    const QStringList *readySearchTexts() const;
    // Each item's shell, in the order of `items`, for the list: given with the items (made on a
    // worker) or made when first read, and shared by the copies of the state.
    const QList<VaultItemShell> &shells() const;
    const QList<VaultItemShell> *readyShells() const;
    // The items by id when they were given with the items (a large vault's writes make them on
    // a worker), else null.
    const VaultItemMap *readyItemsById() const;

    bool operator==(const LocalVaultLoaded &) const = default;

    // What is worked out from the items once and shared by the copies of the state, given with
    // the items or made when first read. Not part of what the state is.
    template<typename T>
    struct SharedCache
    {
        std::shared_ptr<std::shared_ptr<const T>> slot = std::make_shared<std::shared_ptr<const T>>();
        bool operator==(const SharedCache &) const { return true; }
    };
    // The items' texts a search compares against, lower-cased once where the items were read or
    // written: a key then costs one pass over ready texts, not a lower-casing of every item.
    struct SearchTexts;
    SharedCache<SearchTexts> searchCache;
    struct ItemShells;
    SharedCache<ItemShells> shellCache;
    struct ItemsById;
    SharedCache<ItemsById> byIdCache;
};

using LocalVaultState = std::variant<LocalVaultLocked, LocalVaultLoading, LocalVaultLoaded, LocalVaultError>;
