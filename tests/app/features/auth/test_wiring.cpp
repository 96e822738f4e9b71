#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"

// Sign-in drives the lock above it and asks for a passkey's PIN; the tests supply the vault
// session and the remote wipe.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), passkeyDialogsWiring()});
}
