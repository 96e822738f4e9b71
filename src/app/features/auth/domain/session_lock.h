#pragma once

#include "foundation/state/not_wired.h"

#include <memory>

// What a finished sign-in or sign-out does to the vault lock. The lock sits above sign-in (it
// unlocks with the session's keys), so sign-in reaches it only through this seam; the
// application layer supplies the implementation that drives the lock.
class SessionLock
{
public:
    virtual ~SessionLock() = default;
    // A sign-in derived the keys: the vault opens without asking again.
    virtual void unlockAfterLogin() = 0;
    // The session ended.
    virtual void lock() = 0;
};

inline const Provider<SessionLock> sessionLockProvider{notWired<SessionLock>("sessionLockProvider")};
