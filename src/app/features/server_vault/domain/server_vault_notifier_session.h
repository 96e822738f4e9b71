#pragma once

#include "features/auth/domain/account_vault.h"

// Sign-in's and the lock's way to the vault state holder of the container `ref` belongs to.
std::shared_ptr<AccountVault> makeServerVaultNotifierSession(Ref &ref);
