#pragma once

#include "features/auth/domain/vault_session.h"
#include "features/vault/domain/vault_session_end.h"

// Sign-in's and the lock's way to the vault state holder of the container `ref` belongs to.
std::shared_ptr<VaultSession> makeVaultNotifierSession(Ref &ref);

// A session ends when the vault state returns to initial.
std::shared_ptr<VaultSessionEnds> makeVaultNotifierSessionEnds(Ref &ref);
