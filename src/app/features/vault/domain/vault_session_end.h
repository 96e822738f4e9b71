#pragma once

#include "foundation/state/not_wired.h"
#include "foundation/state/provider_container.h"

#include <functional>

// Where the end of a vault session (a lock or sign-out) shows: the vault that keeps the session's
// state lives above this feature and supplies the watch.
class VaultSessionEnds
{
public:
    virtual ~VaultSessionEnds() = default;
    // Calls `ended` each time a session ends, until the build of `ref` ends.
    virtual void watch(Ref &ref, std::function<void()> ended) = 0;
};

inline const Provider<VaultSessionEnds> vaultSessionEndsProvider{
    notWired<VaultSessionEnds>("vaultSessionEndsProvider")};

// Calls `ended` each time the vault session ends. Holders of decrypted data derived from the vault
// drop it then. The watch ends with the build of `ref`.
void onVaultSessionEnd(Ref &ref, std::function<void()> ended);
