#pragma once

#include "features/vault/domain/vault_store.h"

// The store of the vault mode in use: the local vault's in local mode, the server vault's
// otherwise (also while the mode is still being read, or none was chosen yet).
std::shared_ptr<VaultStore> makeVaultStoreForMode(Ref &ref);
