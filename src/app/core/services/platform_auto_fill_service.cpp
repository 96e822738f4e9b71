/*
 * Passes fill and permission requests to the auto-fill the host has installed, and reduces its
 * detailed outcomes to the few that the pages tell apart. The slot is asked again on each request
 * and the pointer is not kept between calls.
 */
#include "core/services/platform_auto_fill_service.h"

AutoFillResult autoFillResultOf(FillOutcome outcome)
{
    switch (outcome) {
    case FillOutcome::Filled: return AutoFillResult::Success;
    case FillOutcome::NoTarget: return AutoFillResult::NoTarget;
    case FillOutcome::NoPermission: return AutoFillResult::NoPermission;
    case FillOutcome::NoFields: return AutoFillResult::NoFields;
    // These are listed by name without a default label, so a compiler that checks switches over
    // enums can point out an outcome added later.
    case FillOutcome::Busy:
    case FillOutcome::FocusLost:
    case FillOutcome::Closed: break;
    }
    return AutoFillResult::Failed;
}

QCoro::Task<AutoFillResult> HostAutoFillService::fill(std::optional<QString> username, std::optional<QString> password)
{
    AutoFill *autoFill = m_slot.installed();
    if (!autoFill)
        co_return AutoFillResult::Failed;
    auto filling = autoFill->fill(FillCredentials{username, password});
    const FillOutcome outcome = co_await filling;
    co_return autoFillResultOf(outcome);
}

QCoro::Task<> HostAutoFillService::requestPermission()
{
    AutoFill *autoFill = m_slot.installed();
    if (!autoFill)
        co_return;
    // Both the call and the wait belong inside the try: an exception thrown within the task
    // surfaces at the co_await.
    try {
        auto asking = autoFill->requestPermission();
        co_await asking;
    } catch (const std::exception &) {
        // The prompt is a courtesy: a desktop that cannot show it has nothing to report.
    }
}

const Provider<PlatformAutoFillService> platformAutoFillServiceProvider{
    [](Ref &ref) -> std::shared_ptr<PlatformAutoFillService> {
        return std::make_shared<HostAutoFillService>(ref.read(autoFillSlotProvider));
    }};
