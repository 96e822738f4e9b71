#pragma once

#include <QString>

// The name this device is known by on the server: the host name, or "Linux desktop".
QString currentDeviceDisplayName();
