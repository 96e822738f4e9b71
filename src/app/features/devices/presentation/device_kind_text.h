#pragma once

#include "features/devices/data/device_info.h"

#include <QString>

class AppLocalizations;

// The kind of a device as the device card names it, in the catalogue's language.
QString deviceKindText(DeviceType type, const AppLocalizations &l);

// The name of a device as the device card names it: a device with no host name of its own signs
// in under its kind's fixed label ("Linux desktop"), which is shown as the kind in the
// catalogue's language; any other name as the device gave it.
QString deviceNameText(const DeviceInfo &device, const AppLocalizations &l);
