/*
 * Runs the shared erasure and records its outcome in the notifier's state, giving the same result
 * to the caller.
 */
#include "features/devices/domain/remote_wipe_service.h"

#include "features/devices/domain/device_data_eraser.h"
#include "features/devices/domain/devices_logging.h"

#include <QPointer>

QCoro::Task<bool> RemoteWipeService::executeFullWipe()
{
    if (state() == RemoteWipeOutcome::Running)
        co_return false;
    QPointer<RemoteWipeService> self(this);
    setState(RemoteWipeOutcome::Running);
    auto erasing = eraseDeviceData(ref().container(), lcRemoteWipe);
    const bool succeeded = co_await erasing;
    // The service may be destroyed during the wait; the result is then returned without touching
    // the state.
    if (self)
        setState(succeeded ? RemoteWipeOutcome::Succeeded : RemoteWipeOutcome::Failed);
    co_return succeeded;
}
