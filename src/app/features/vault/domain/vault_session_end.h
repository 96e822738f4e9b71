#pragma once

#include "foundation/state/provider_container.h"

#include <functional>

// Calls `ended` each time the session of the vault in use ends (its store's sessionEnded: a lock
// or sign-out), following the store the application picked for the mode, and the next one when a
// change of mode replaces it. Holders of decrypted data derived from the vault drop it then. The
// watch ends with the build of `ref`.
void onVaultSessionEnd(Ref &ref, std::function<void()> ended);

// The same for the server vault's session alone, for what holds only what the server vault gave
// or what its account fetched: the local vault's lock does not reach it.
void onServerVaultSessionEnd(Ref &ref, std::function<void()> ended);
