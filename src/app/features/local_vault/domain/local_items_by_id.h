#pragma once

#include "features/local_vault/domain/local_vault_state.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_map.h"

#include <QList>

#include <optional>

// The local vault's items by id after its list changed from `from` to `to`, given `before`, the
// items of `from` by id. Ids are unique within each list, as the local vault keeps them. Pure, so
// that a large vault's map is brought up to date on a worker.
VaultItemMap standaloneItemsById(const VaultItemMap &before, const QList<VaultItem> &from, const QList<VaultItem> &to);

// The items by id once the list went from `from` to `to`, for the screens: brought up to date from
// the map published with `from`, or made anew. Made on a worker with the list, so that no screen
// hashes a large vault's items on the UI thread.
VaultItemMap itemsByIdAfter(const std::optional<VaultItemMap> &before, const QList<VaultItem> &from,
                            const QList<VaultItem> &to);
// The state's items by id, when they were given with its items.
std::optional<VaultItemMap> readyItemsById(const LocalVaultLoaded &state);
