#pragma once

#include "features/vault/data/i_vault_repository.h"
#include "foundation/state/state.h"

// The repository over the configured server, the keys, the sync cache and the worker threads.
std::shared_ptr<IVaultRepository> makeVaultRepository(Ref &ref);

inline const Provider<IVaultRepository> vaultRepositoryProvider{makeVaultRepository};
