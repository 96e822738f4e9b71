#pragma once

#include "foundation/state/not_wired.h"

#include <qcoro/qcorotask.h>

// What sign-in and the lock need of the vault state holder: a sync after sign-in or unlock,
// and a reset when the session ends. The vault feature sits above sign-in, so the application
// layer supplies its notifier here.
class VaultSession
{
public:
    virtual ~VaultSession() = default;
    // Fetches and decrypts the vault; failures end in the vault's own error state.
    virtual QCoro::Task<> sync() = 0;
    // Returns the vault state to initial and empties the repository's decrypted caches, so
    // that nothing decrypted outlives a lock or a sign-out.
    virtual void reset() = 0;
};

class NoVaultSession : public VaultSession
{
public:
    QCoro::Task<> sync() override { co_return; }
    void reset() override {}
};

// Tests that need no vault override it with NoVaultSession or a fake.
inline const Provider<VaultSession> vaultSessionProvider{notWired<VaultSession>("vaultSessionProvider")};
