#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_map.h"

#include <QList>

// The local vault's items by id after its list changed from `from` to `to`, given `before`, the
// items of `from` by id. Ids are unique within each list, as the local vault keeps them. Pure, so
// that a large vault's map is brought up to date on a worker.
VaultItemMap standaloneItemsById(const VaultItemMap &before, const QList<VaultItem> &from, const QList<VaultItem> &to);
