#pragma once

#include "foundation/state/notifier.h"

#include <qcoro/qcorotask.h>

// How the last erasure of this device's data went.
enum class RemoteWipeOutcome { NotRun, Running, Succeeded, Failed };

// Erases this device's local data after a remote wipe (eraseDeviceData, which the settings
// page's reset shares). The state is the outcome of the last erasure, which the device-wiped
// page shows.
class RemoteWipeService : public Notifier<RemoteWipeOutcome>
{
    Q_OBJECT
public:
    // True only when every step succeeded; never fails to its caller. A call while an
    // erasure runs does nothing and gives false.
    QCoro::Task<bool> executeFullWipe();

protected:
    RemoteWipeOutcome build() override { return RemoteWipeOutcome::NotRun; }
};

inline const NotifierProvider<RemoteWipeService> remoteWipeServiceProvider;
