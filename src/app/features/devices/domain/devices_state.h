#pragma once

#include "features/devices/data/device_info.h"

#include <QList>

#include <exception>
#include <optional>

// What the devices page shows: the account's devices in the server's order, whether a refresh
// runs, and the failure of the last refresh.
struct DevicesState
{
    QList<DeviceInfo> devices;
    bool isLoading = false;
    std::exception_ptr error;

    struct Changes
    {
        std::optional<QList<DeviceInfo>> devices;
        std::optional<bool> isLoading;
        std::exception_ptr error;
        bool clearError = false; // wins over a given error
    };
    // Each given value replaces the current one; an absent error keeps the current one.
    DevicesState copyWith(Changes changes) const
    {
        DevicesState next = *this;
        if (changes.devices)
            next.devices = std::move(*changes.devices);
        if (changes.isLoading)
            next.isLoading = *changes.isLoading;
        if (changes.clearError)
            next.error = nullptr;
        else if (changes.error)
            next.error = changes.error;
        return next;
    }
};
