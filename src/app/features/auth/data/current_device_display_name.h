#pragma once

#include <QString>

// The name this device is known by on the server: the host name, or "Linux desktop". The
// fallback stays this fixed English label, the device table's name of the kind, so that every
// device lists it alike; the device card shows it as the kind in the user's language.
QString currentDeviceDisplayName();
