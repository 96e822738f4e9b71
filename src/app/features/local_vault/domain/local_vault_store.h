#pragma once

#include "features/vault/domain/vault_store.h"

// The local vault's store: the local vault notifier over its database. The application picks it
// in local mode.
std::shared_ptr<VaultStore> makeLocalVaultStore(Ref &ref);
