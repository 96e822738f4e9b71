#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_map.h"
#include "features/vault/presentation/vault_page_backend.h"

#include <QList>

// The local vault behind the vault page's widgets: its loaded state as the page's view, its
// operations as the page's. What the local vault does not have (sync, trash, collections,
// tags, several selected items, sign-out) is not offered by the local page's widgets.
std::shared_ptr<VaultPageBackend> makeStandaloneVaultPageBackend(Ref &ref);

// The local vault's items by id after its list changed from `from` to `to`, given `before`, the
// items of `from` by id. Ids are unique within each list, as the local vault keeps them.
VaultItemMap standaloneItemsById(const VaultItemMap &before, const QList<VaultItem> &from, const QList<VaultItem> &to);

inline const Provider<VaultPageBackend> standaloneVaultPageBackendProvider{makeStandaloneVaultPageBackend};
