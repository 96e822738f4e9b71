#pragma once

#include "features/tray/domain/tray_labels.h"

#include <QCoroTask>

class ProviderContainer;

// Erases what the application keeps, after the settings page's confirmation. Both vaults are
// locked first (keys zero-filled, states reset, the tray in its locked form), so nothing of the
// session outlives its settings; then every "sv_" setting and secret is deleted. In local vault
// mode the local vault's files are deleted securely too, and the vault mode is read again, so
// the mode choice follows. The server configuration and the sign-in state are read again from
// the emptied store: in server mode the server setup follows. Files of the server vault's
// cache are left on disk.
// Fails with the store's error when deleting the settings fails; nothing after that step runs.
QCoro::Task<> resetApplication(ProviderContainer &container, bool standalone, TrayLabels trayLabels);
