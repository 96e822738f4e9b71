#pragma once

#include "features/tray/domain/tray_labels.h"

#include <QCoroTask>

class ProviderContainer;

// Erases what the application keeps, after the settings page's confirmation: the same as a
// remote wipe (eraseDeviceData), whatever the vault mode. Both vaults are locked first, so
// nothing of the session outlives its settings; the tray shows its locked form. Then the
// server configuration, the sign-in state and the connection states of the cloud accounts and
// import sources are read again from the emptied store, so no account shows as connected. The
// vault mode read at start-up stays in server mode (the server setup follows); a local vault,
// whose files are gone, reads it again and the mode choice follows.
// Fails with "reset_incomplete" when a step failed; the other steps have run all the same.
QCoro::Task<> resetApplication(ProviderContainer &container, bool standalone, TrayLabels trayLabels);
