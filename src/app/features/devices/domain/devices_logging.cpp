#include "features/devices/domain/devices_logging.h"

Q_LOGGING_CATEGORY(lcDevicesRepository, "DevicesRepository")
Q_LOGGING_CATEGORY(lcRemoteWipe, "RemoteWipe")
Q_LOGGING_CATEGORY(lcRemoteWipeGate, "RemoteWipeGate")
