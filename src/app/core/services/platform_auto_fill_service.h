#pragma once

#include "foundation/state/provider.h"
#include "platform/autofill/auto_fill.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The outcome of one fill request as the pages answer it.
enum class AutoFillResult { Success, NoTarget, NoPermission, NoFields, Failed };

// Busy, focus lost and closed are failures like any other for the user: copying is the way on.
AutoFillResult autoFillResultOf(FillOutcome outcome);

// The library's side of one-click filling.
class PlatformAutoFillService
{
public:
    virtual ~PlatformAutoFillService() = default;

    // Never fails: every failure arrives as a result.
    virtual QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) = 0;
    // Asks the desktop to turn its accessibility on; never fails.
    virtual QCoro::Task<> requestPermission() = 0;
};

// Through the auto-fill that the host installed in this process; a failure while it has none.
class HostAutoFillService : public PlatformAutoFillService
{
public:
    explicit HostAutoFillService(AutoFillSlot &slot) : m_slot(slot) {}

    QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) override;
    QCoro::Task<> requestPermission() override;

private:
    AutoFillSlot &m_slot; // the process's, or a test's in the same container
};

extern const Provider<PlatformAutoFillService> platformAutoFillServiceProvider;
