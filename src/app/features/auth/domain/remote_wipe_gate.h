#pragma once

#include "platform/state/provider.h"

#include <qcoro/qcorotask.h>

// The device's remote-wipe check: asks the server whether a wipe is pending and, if so,
// acknowledges it and erases the local data. True when a wipe was carried out.
class RemoteWipeGate
{
public:
    virtual ~RemoteWipeGate() = default;
    virtual QCoro::Task<bool> checkAndExecute() = 0;
};

// Until the device service exists no wipe is ever found pending.
class NoRemoteWipeGate : public RemoteWipeGate
{
public:
    QCoro::Task<bool> checkAndExecute() override { co_return false; }
};

inline const Provider<RemoteWipeGate> remoteWipeGateProvider{
    [](Ref &) -> std::shared_ptr<RemoteWipeGate> { return std::make_shared<NoRemoteWipeGate>(); }};
