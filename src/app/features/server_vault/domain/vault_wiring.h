#pragma once

#include "foundation/state/provider_container.h"

#include <vector>

// What the server vault supplies to the features below it: the session that loads and drops the
// vault, and the end of that session to the account's passkeys, which sign-in lists below it.
std::vector<Override> vaultWiring();
