/*
 * Keeps the device list as state and changes it after the repository's requests have ended. Every
 * action notes the session number before it suspends and compares it afterwards, so an answer that
 * arrives after the session's end is dropped. A refresh stores its failure in the state, while the
 * other actions let theirs pass to the caller.
 */
#include "features/devices/domain/devices_notifier.h"

#include "features/devices/data/devices_repository.h"
#include "features/vault/domain/vault_session_end.h"

#include <QPointer>

DevicesState DevicesNotifier::build()
{
    // The device names and addresses are the account's: the next account never sees them.
    onServerVaultSessionEnd(ref(), [this] {
        // A request begun in session 0 finds 1 when it resumes and leaves the emptied state alone.
        ++m_session;
        setState({});
    });
    return {};
}

QCoro::Task<> DevicesNotifier::refresh()
{
    QPointer<DevicesNotifier> self(this);
    const quint64 session = m_session;
    // The devices are not named here, so the old list stays visible while loading.
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    try {
        auto listing = ref().read(devicesRepositoryProvider).list();
        QList<DeviceInfo> devices = co_await listing;
        // The pointer is tested first: m_session belongs to the notifier and cannot be read once
        // that is gone.
        if (self && session == m_session)
            setState(state().copyWith({.devices = std::move(devices), .isLoading = false}));
    } catch (...) {
        if (self && session == m_session)
            setState(state().copyWith({.isLoading = false, .error = std::current_exception()}));
    }
}

QCoro::Task<> DevicesNotifier::revoke(QString id)
{
    QPointer<DevicesNotifier> self(this);
    const quint64 session = m_session;
    auto revoking = ref().read(devicesRepositoryProvider).revoke(id);
    co_await revoking;
    if (!self || session != m_session)
        co_return;
    // Read after the wait, so changes made by other actions in the meantime are kept.
    QList<DeviceInfo> devices = state().devices;
    devices.removeIf([&id](const DeviceInfo &device) { return device.id == id; });
    setState(state().copyWith({.devices = std::move(devices)}));
}

QCoro::Task<> DevicesNotifier::requestWipe(QString id)
{
    QPointer<DevicesNotifier> self(this);
    const quint64 session = m_session;
    auto requesting = ref().read(devicesRepositoryProvider).requestWipe(id);
    const std::optional<DeviceInfo> device = co_await requesting;
    if (self && session == m_session)
        replace(device);
}

QCoro::Task<> DevicesNotifier::cancelWipe(QString id)
{
    QPointer<DevicesNotifier> self(this);
    const quint64 session = m_session;
    auto cancelling = ref().read(devicesRepositoryProvider).cancelWipe(id);
    const std::optional<DeviceInfo> device = co_await cancelling;
    if (self && session == m_session)
        replace(device);
}

void DevicesNotifier::replace(const std::optional<DeviceInfo> &device)
{
    // An answer without a body leaves the list as it is; the change then shows after the next
    // refresh.
    if (!device)
        return;
    QList<DeviceInfo> devices = state().devices;
    for (DeviceInfo &listed : devices) {
        // A device no longer listed is not added again, for example one revoked while the request
        // ran.
        if (listed.id == device->id)
            listed = *device;
    }
    setState(state().copyWith({.devices = std::move(devices)}));
}
