#pragma once

#include "features/lan_discovery/data/lan_discovery_service.h"
#include "features/lan_discovery/domain/lan_discovery_state.h"
#include "foundation/state/notifier.h"
#include "platform/clock/clock.h"

#include <chrono>

// Runs one LAN scan at a time: browses for a fixed window, then keeps what was found.
class LanDiscoveryNotifier : public Notifier<LanDiscoveryState>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kScanWindow{8000};

    QCoro::Task<> scan();
    QCoro::Task<> cancel();

protected:
    LanDiscoveryState build() override;

private:
    QCoro::Task<> finishScan(quint64 generation);
    void unsubscribe();

    std::unique_ptr<ClockTimer> m_timer;
    QMetaObject::Connection m_subscription;
    // Each scan or cancel starts a new generation; a step that waited gives way to a newer one.
    quint64 m_generation = 0;
};

inline const NotifierProvider<LanDiscoveryNotifier> lanDiscoveryProvider;
