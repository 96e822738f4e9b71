#include "features/devices/domain/devices_notifier.h"

#include "features/devices/data/devices_repository.h"

#include <QPointer>

QCoro::Task<> DevicesNotifier::refresh()
{
    QPointer<DevicesNotifier> self(this);
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    try {
        auto listing = ref().read(devicesRepositoryProvider).list();
        QList<DeviceInfo> devices = co_await listing;
        if (self)
            setState(state().copyWith({.devices = std::move(devices), .isLoading = false}));
    } catch (...) {
        if (self)
            setState(state().copyWith({.isLoading = false, .error = std::current_exception()}));
    }
}

QCoro::Task<> DevicesNotifier::revoke(QString id)
{
    QPointer<DevicesNotifier> self(this);
    auto revoking = ref().read(devicesRepositoryProvider).revoke(id);
    co_await revoking;
    if (!self)
        co_return;
    QList<DeviceInfo> devices = state().devices;
    devices.removeIf([&id](const DeviceInfo &device) { return device.id == id; });
    setState(state().copyWith({.devices = std::move(devices)}));
}

QCoro::Task<> DevicesNotifier::requestWipe(QString id)
{
    QPointer<DevicesNotifier> self(this);
    auto requesting = ref().read(devicesRepositoryProvider).requestWipe(id);
    const std::optional<DeviceInfo> device = co_await requesting;
    if (self)
        replace(device);
}

QCoro::Task<> DevicesNotifier::cancelWipe(QString id)
{
    QPointer<DevicesNotifier> self(this);
    auto cancelling = ref().read(devicesRepositoryProvider).cancelWipe(id);
    const std::optional<DeviceInfo> device = co_await cancelling;
    if (self)
        replace(device);
}

void DevicesNotifier::replace(const std::optional<DeviceInfo> &device)
{
    if (!device)
        return;
    QList<DeviceInfo> devices = state().devices;
    for (DeviceInfo &listed : devices) {
        if (listed.id == device->id)
            listed = *device;
    }
    setState(state().copyWith({.devices = std::move(devices)}));
}
