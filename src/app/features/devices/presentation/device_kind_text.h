#pragma once

#include "features/devices/data/device_info.h"

#include <QString>

class AppLocalizations;

// The kind of a device as the device card names it, in the catalogue's language.
QString deviceKindText(DeviceType type, const AppLocalizations &l);
