#pragma once

#include "foundation/state/provider_container.h"

#include <functional>

// Calls `ended` each time the session of the vault in use ends (its VaultSession::sessionEnded:
// a lock or sign-out), following the store the application picked for the mode, and the next one when a
// change of mode replaces it. Holders of decrypted data derived from the vault drop it then. The
// watch ends with the build of `ref`.
void onVaultSessionEnd(Ref &ref, std::function<void()> ended);

// The same for the session of a vault a server keeps alone (VaultStore::serverActions), for what
// holds only what the server vault gave or what its account fetched: the end of a session
// without one does not reach it.
void onServerVaultSessionEnd(Ref &ref, std::function<void()> ended);
