/*
 * Runs a reset in a fixed order: lock, erase, read again, and only then report an incomplete
 * erasure.
 */
#include "features/settings/domain/app_reset.h"

#include "core/errors.h"
#include "features/devices/domain/device_data_eraser.h"
#include "features/settings/domain/app_reset_steps.h"
#include "features/settings/domain/settings_logging.h"
#include "foundation/state/provider_container.h"

#include <QPointer>

QCoro::Task<> resetApplication(ProviderContainer &container, TrayLabels trayLabels)
{
    // The container is used again after the co_await, and a plain reference could not tell whether
    // it still exists.
    QPointer<ProviderContainer> alive(&container);
    // Held for the whole reset.
    const AppResetSteps steps = container.read(appResetStepsProvider);
    for (const auto &lock : steps.lockFirst)
        lock(container, trayLabels);

    QCoro::Task<bool> erasing = eraseDeviceData(container, lcSettings);
    const bool erased = co_await erasing;
    if (!alive)
        co_return;

    // Runs after a failed erasure too; throwing first would leave states read before the erasure
    // in place.
    for (const auto &readAgain : steps.readAgain)
        readAgain(container);
    if (!erased)
        throw CodedException(QStringLiteral("reset_incomplete"));
}
