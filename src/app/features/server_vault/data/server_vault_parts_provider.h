#pragma once

#include "features/server_vault/data/server_vault_parts.h"
#include "foundation/state/state.h"

// The server vault over the configured server, the keys, the sync cache and the worker threads.
std::shared_ptr<ServerVaultParts> makeServerVaultParts(Ref &ref);

inline const Provider<ServerVaultParts> serverVaultPartsProvider{makeServerVaultParts};
