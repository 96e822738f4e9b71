#pragma once

#include "foundation/state/provider_container.h"

#include <functional>

// Calls `ended` each time the vault state returns to initial: a lock or sign-out ended the
// session. Holders of decrypted data derived from the vault drop it then. The watch ends with
// the build of `ref`.
void onVaultSessionEnd(Ref &ref, std::function<void()> ended);
