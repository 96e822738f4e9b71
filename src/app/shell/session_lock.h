#pragma once

#include "features/auth/domain/session_lock.h"

// Sign-in and sign-out drive the vault lock of the container `ref` belongs to.
std::shared_ptr<SessionLock> makeLockNotifierSessionLock(Ref &ref);
