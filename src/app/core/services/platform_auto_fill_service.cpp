#include "core/services/platform_auto_fill_service.h"

AutoFillResult autoFillResultOf(FillOutcome outcome)
{
    switch (outcome) {
    case FillOutcome::filled: return AutoFillResult::success;
    case FillOutcome::noTarget: return AutoFillResult::noTarget;
    case FillOutcome::noPermission: return AutoFillResult::noPermission;
    case FillOutcome::noFields: return AutoFillResult::noFields;
    case FillOutcome::busy:
    case FillOutcome::focusLost:
    case FillOutcome::closed: break;
    }
    return AutoFillResult::failed;
}

QCoro::Task<AutoFillResult> HostAutoFillService::fill(std::optional<QString> username, std::optional<QString> password)
{
    AutoFill *autoFill = m_slot.installed();
    if (!autoFill)
        co_return AutoFillResult::failed;
    auto filling = autoFill->fill(FillCredentials{username, password});
    const FillOutcome outcome = co_await filling;
    co_return autoFillResultOf(outcome);
}

QCoro::Task<> HostAutoFillService::requestPermission()
{
    AutoFill *autoFill = m_slot.installed();
    if (!autoFill)
        co_return;
    try {
        auto asking = autoFill->requestPermission();
        co_await asking;
    } catch (const std::exception &) {
        // The prompt is a courtesy: a desktop that cannot show it has nothing to report.
    }
}

const Provider<IPlatformAutoFillService> platformAutoFillServiceProvider{
    [](Ref &ref) -> std::shared_ptr<IPlatformAutoFillService> {
        return std::make_shared<HostAutoFillService>(ref.read(autoFillSlotProvider));
    }};
