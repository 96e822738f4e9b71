/*
 * Defines the feature's logging categories; below warning level they are silent by default.
 */
#include "features/devices/domain/devices_logging.h"

Q_LOGGING_CATEGORY(lcDevicesRepository, "olvarin.DevicesRepository", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRemoteWipe, "olvarin.RemoteWipe", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRemoteWipeGate, "olvarin.RemoteWipeGate", QtWarningMsg)
