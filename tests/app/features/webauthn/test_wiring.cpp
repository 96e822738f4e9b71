#include "support/feature_wiring.h"

#include "features/lock/domain/lock_wiring.h"
#include "features/webauthn/presentation/passkey_dialogs_wiring.h"

// The PIN window, and the lock that sign-in drives.
std::vector<Override> testProgramWiring()
{
    return withWiring({lockWiring(), passkeyDialogsWiring()});
}
