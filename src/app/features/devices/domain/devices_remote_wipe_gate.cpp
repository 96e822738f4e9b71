/*
 * Asks the server whether this device must be wiped and, if so, acknowledges the order and runs
 * the wipe. Calls that overlap share one run through a promise, so a second caller waits for the
 * first one's result instead of starting another wipe. True means the wipe was carried out in full
 * as its service reports it; false covers no order as well as any failure.
 */
#include "features/devices/domain/devices_remote_wipe_gate.h"

#include "core/errors.h"
#include "features/devices/data/devices_repository.h"
#include "features/devices/domain/devices_logging.h"
#include "features/devices/domain/remote_wipe_service.h"

#include <qcoro/qcorofuture.h>

QCoro::Task<bool> DevicesRemoteWipeGate::checkAndExecute()
{
    if (m_running) {
        QFuture<bool> shared = m_running->future();
        const bool result = co_await shared;
        co_return result;
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Set before the run starts, so a call made during its first steps already finds it.
    m_running = promise;
    auto running = runOnce();
    const bool result = co_await running;
    // Reached even after a failure, because runOnce catches its exceptions; otherwise waiting
    // callers would never resume.
    promise->addResult(result);
    promise->finish();
    // The slot belongs to this run only; after it the next call starts a new check.
    if (m_running == promise)
        m_running.reset();
    co_return result;
}

QCoro::Task<bool> DevicesRemoteWipeGate::runOnce()
{
    try {
        if (!m_container)
            co_return false;
        auto asking = m_container->read(devicesRepositoryProvider).getMyStatus();
        const std::optional<DeviceStatus> status = co_await asking;
        // An unknown status never leads to a wipe.
        if (!status || !status->wipeRequired || !m_container)
            co_return false;
        qCInfo(lcRemoteWipeGate) << "wipe required → executing local wipe";
        // The server hears of it before anything is erased; its answer changes nothing here.
        auto acknowledging = m_container->read(devicesRepositoryProvider).acknowledgeWipe();
        co_await acknowledging;
        if (!m_container)
            co_return false;
        auto wiping = m_container->read(remoteWipeServiceProvider.notifier).executeFullWipe();
        const bool wiped = co_await wiping;
        co_return wiped;
    } catch (...) {
        qCWarning(lcRemoteWipeGate).noquote() << "unexpected error:" << displayTextOf(std::current_exception());
    }
    co_return false;
}
