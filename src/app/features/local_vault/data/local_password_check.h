#pragma once

#include "features/reprompt/domain/local_vault_password_check.h"

// The re-prompt's check against the local vault's salt and verifier, read anew for every check.
std::shared_ptr<LocalVaultPasswordCheck> makeLocalPasswordCheck(Ref &ref);
