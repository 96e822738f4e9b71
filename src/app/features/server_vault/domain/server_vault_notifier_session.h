#pragma once

#include "features/auth/domain/vault_session.h"

// Sign-in's and the lock's way to the vault state holder of the container `ref` belongs to.
std::shared_ptr<VaultSession> makeServerVaultNotifierSession(Ref &ref);
