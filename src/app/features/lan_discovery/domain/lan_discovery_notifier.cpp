/*
 * Drives a scan through its states: start the service, publish lists while the window is open,
 * then stop and publish the final list. The service does the browsing; this code owns the timer,
 * the subscription and a generation number. Scan and cancel each raise that number, and a
 * coroutine that wakes to a different one leaves without touching the state.
 */
#include "features/lan_discovery/domain/lan_discovery_notifier.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "features/lan_discovery/domain/lan_discovery_logging.h"

#include <QPointer>

LanDiscoveryState LanDiscoveryNotifier::build()
{
    ref().onDispose([this] {
        m_timer.reset();
        unsubscribe();
    });
    return LanDiscoveryIdle{};
}

void LanDiscoveryNotifier::unsubscribe()
{
    disconnect(m_subscription);
    m_subscription = {};
}

QCoro::Task<> LanDiscoveryNotifier::scan()
{
    const quint64 generation = ++m_generation;
    m_timer.reset();
    unsubscribe();
    LanDiscoveryService &service = ref().read(lanDiscoveryServiceProvider);
    Clock &clock = ref().read(clockProvider);

    // A list that arrives after the window closed must not turn a finished scan back into one.
    m_subscription = connect(&service, &LanDiscoveryService::serversChanged, this,
                             [this](const QList<DiscoveredServer> &servers) {
                                 if (std::holds_alternative<LanDiscoveryScanning>(state()))
                                     setState(LanDiscoveryScanning{servers});
                             });
    QPointer<LanDiscoveryNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await service.start();
    } catch (...) {
        failure = std::current_exception();
    }
    // For example, a scan waiting with generation 1 is cancelled, which makes it 2; when the scan
    // wakes, 1 no longer matches and it returns.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        unsubscribe();
        qCWarning(lcLanDiscovery).noquote() << "scan failed:" << displayTextOf(failure);
        const QString code = failureCode(failure);
        // A failure without a code of its own gets the general DNS-SD one, so the error state has
        // something to translate.
        setState(LanDiscoveryError{code.isEmpty() ? DnsSdError::codeOf(DnsSdError::Kind::Failed) : code});
        co_return;
    }
    // Lists delivered before the state was scanning were ignored by the listener above; the
    // snapshot makes up for them.
    setState(LanDiscoveryScanning{service.snapshot()});
    m_timer = clock.startTimer(kScanWindow, [this, generation] { finishScan(generation); });
}

// Runs from the timer's callback, which must not destroy its own timer.
QCoro::Task<> LanDiscoveryNotifier::finishScan(quint64 generation)
{
    LanDiscoveryService &service = ref().read(lanDiscoveryServiceProvider);
    QPointer<LanDiscoveryNotifier> self(this);
    co_await service.stop();
    if (!self || generation != m_generation)
        co_return;
    unsubscribe();
    setState(LanDiscoveryDone{service.snapshot()});
}

QCoro::Task<> LanDiscoveryNotifier::cancel()
{
    const quint64 generation = ++m_generation;
    m_timer.reset();
    unsubscribe();
    LanDiscoveryService &service = ref().read(lanDiscoveryServiceProvider);
    // Copied before the wait, so the result is what was known at the moment of cancelling.
    const QList<DiscoveredServer> servers = service.snapshot();
    QPointer<LanDiscoveryNotifier> self(this);
    co_await service.stop();
    if (self && generation == m_generation)
        setState(LanDiscoveryDone{servers});
}
