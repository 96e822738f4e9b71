#pragma once

#include "features/devices/domain/devices_state.h"
#include "foundation/state/notifier.h"

#include <qcoro/qcorotask.h>

// The account's device list for the devices page, and the actions on it. The list lives for
// the whole process, so a reopened page shows the last one at once, until the account's session
// ends: a lock or sign-out drops it, and what a refresh or action of that session brings later
// changes nothing. Actions are not serialised: each applies its change to the state it finds when
// its request has ended.
class DevicesNotifier : public Notifier<DevicesState>
{
    Q_OBJECT
public:
    // Never fails: a failure becomes the state's error, above the list it keeps.
    QCoro::Task<> refresh();
    // These fail to the caller and then leave the list as it was.
    QCoro::Task<> revoke(QString id);
    QCoro::Task<> requestWipe(QString id);
    QCoro::Task<> cancelWipe(QString id);

protected:
    DevicesState build() override;

private:
    void replace(const std::optional<DeviceInfo> &device);

    // Grows with every end of the account's session.
    quint64 m_session = 0;
};

inline const NotifierProvider<DevicesNotifier> devicesNotifierProvider;
