/*
 * Builds the provider overrides through which the server vault supplies the account's vault
 * session and passes that session's end on to the passkeys.
 */
#include "features/server_vault/domain/vault_wiring.h"

#include "features/server_vault/domain/server_vault_notifier_session.h"
#include "features/vault/domain/vault_session_end.h"
#include "features/webauthn/domain/passkey_session_end.h"

std::vector<Override> vaultWiring()
{
    return {
        accountVaultProvider.overrideWith(makeServerVaultNotifierSession),
        passkeySessionEndProvider.overrideWithValue(std::make_shared<AccountSessionEndWatch>(onServerVaultSessionEnd)),
    };
}
