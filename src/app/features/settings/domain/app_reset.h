#pragma once

#include "features/tray/domain/tray_labels.h"

#include <QCoroTask>

class ProviderContainer;

// Erases what the application keeps, after the settings page's confirmation: the same as a
// remote wipe (eraseDeviceData), whatever the vault in use. The vault in use is locked first
// through its session (a change of mode locks the vault it leaves, so no other is open), so
// nothing of the session outlives its settings; the tray shows its locked form. Then what was
// read from the emptied store is read again (AppResetSteps::readAgain): the server
// configuration, the sign-in state, the connection states of the cloud accounts and import
// sources, so no account shows as connected, and the mode where a local vault's files went.
// Fails with "reset_incomplete" when a step failed; the other steps have run all the same.
// `container` outlives the task: it lives as long as the application.
QCoro::Task<> resetApplication(ProviderContainer &container, TrayLabels trayLabels);
