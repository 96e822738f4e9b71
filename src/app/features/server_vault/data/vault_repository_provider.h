#pragma once

#include "features/server_vault/data/vault_repository.h"
#include "foundation/state/state.h"

// The repository over the configured server, the keys, the sync cache and the worker threads.
std::shared_ptr<VaultRepository> makeVaultRepository(Ref &ref);

inline const Provider<VaultRepository> vaultRepositoryProvider{makeVaultRepository};
