#pragma once

#include "foundation/state/not_wired.h"

#include <qcoro/qcorotask.h>

#include <memory>

// The device's remote-wipe check: asks the server whether a wipe is pending and, if so,
// acknowledges it and erases the local data. True when a wipe was carried out.
class RemoteWipeGate
{
public:
    virtual ~RemoteWipeGate() = default;
    virtual QCoro::Task<bool> checkAndExecute() = 0;
};

// The erasure sits above sign-in (it locks the vaults), so sign-in and start-up reach it only
// through this seam; the application layer supplies the device feature's check.
inline const Provider<RemoteWipeGate> remoteWipeGateProvider{notWired<RemoteWipeGate>("remoteWipeGateProvider")};
