/*
 * Puts the check built by makeLocalPasswordCheck behind the provider that the re-prompt declares
 * without knowing the local vault.
 */
#include "features/local_vault/data/local_vault_wiring.h"

#include "features/local_vault/data/local_password_check.h"
#include "features/reprompt/domain/local_vault_password_check.h"

std::vector<Override> localVaultWiring()
{
    return {
        localVaultPasswordCheckProvider.overrideWith(makeLocalPasswordCheck),
    };
}
