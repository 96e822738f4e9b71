#pragma once

#include "features/vault/presentation/vault_page_backend.h"

// The local vault behind the vault page's widgets: its loaded state as the page's view, its
// operations as the page's. What the local vault does not have (sync, trash, collections,
// tags, several selected items, sign-out) is not offered by the local page's widgets.
std::shared_ptr<VaultPageBackend> makeStandaloneVaultPageBackend(Ref &ref);

inline const Provider<VaultPageBackend> standaloneVaultPageBackendProvider{makeStandaloneVaultPageBackend};
