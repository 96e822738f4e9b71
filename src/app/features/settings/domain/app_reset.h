#pragma once

#include "features/tray/domain/tray_labels.h"

#include <QCoroTask>

class ProviderContainer;

// Erases what the application keeps, after the settings page's confirmation: the same as a
// remote wipe (eraseDeviceData), whatever the vault mode. Both vaults are locked first, so
// nothing of the session outlives its settings; the tray shows its locked form. Then the
// vault mode, the server configuration, the sign-in state and the connection states of the
// cloud accounts and import sources are read again from the emptied store: the mode choice or
// the server setup follows, and no account shows as connected.
// Fails with "reset_incomplete" when a step failed; the other steps have run all the same.
QCoro::Task<> resetApplication(ProviderContainer &container, TrayLabels trayLabels);
