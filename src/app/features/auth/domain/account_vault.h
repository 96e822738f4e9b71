#pragma once

#include "foundation/state/not_wired.h"

#include <qcoro/qcorotask.h>

// The signed-in account's offline changes the server has not taken: waiting to be sent, or
// refused. A sign-out keeps them on this device, where only that account's next sign-in sees them.
struct UnsentChanges
{
    int waiting = 0;
    int refused = 0;

    bool any() const { return waiting > 0 || refused > 0; }
};

// What sign-in and the lock need of the vault state holder: a sync after sign-in or unlock,
// a reset when the session ends, and what a sign-out would leave unsent. The vault feature sits above sign-in, so the application
// layer supplies its notifier here.
class AccountVault
{
public:
    virtual ~AccountVault() = default;
    // Fetches and decrypts the vault; failures end in the vault's own error state.
    virtual QCoro::Task<> sync() = 0;
    // Returns the vault state to initial and empties the repository's decrypted caches, so
    // that nothing decrypted outlives a lock or a sign-out.
    virtual void reset() = 0;
    // Read from the offline store, also while the vault is locked; none when it cannot be read.
    virtual QCoro::Task<UnsentChanges> unsentChanges() { co_return UnsentChanges{}; }
    // At sign-out, before the account's tokens go: the vault's requests still on their way end
    // with the account, and what they bring back is filed nowhere.
    virtual QCoro::Task<> endAccount() { co_return; }
};

class NoAccountVault : public AccountVault
{
public:
    QCoro::Task<> sync() override { co_return; }
    void reset() override {}
};

// Tests that need no vault override it with NoAccountVault or a fake.
inline const Provider<AccountVault> accountVaultProvider{notWired<AccountVault>("accountVaultProvider")};
