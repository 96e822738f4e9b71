#pragma once

#include "features/auth/domain/remote_wipe_gate.h"
#include "foundation/state/provider_container.h"

#include <QPointer>
#include <QPromise>

#include <memory>

// The device's remote-wipe check against the server's device routes. Single flight: a call
// while a check runs shares that check's result, so at most one status request,
// acknowledgement and erasure run at a time.
class DevicesRemoteWipeGate : public RemoteWipeGate
{
public:
    explicit DevicesRemoteWipeGate(ProviderContainer &container) : m_container(&container) {}

    // True when a wipe was required and every step of the erasure succeeded. Never fails.
    QCoro::Task<bool> checkAndExecute() override;

private:
    QCoro::Task<bool> runOnce();

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<QPromise<bool>> m_running;
};
