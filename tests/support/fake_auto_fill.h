#pragma once

#include "platform/autofill/auto_fill.h"

#include <QList>

// The desktop's auto-fill as a test plays it: every request is kept and answered `outcome`.
class FakeAutoFill : public AutoFill
{
public:
    FillOutcome outcome = FillOutcome::Filled;
    std::optional<LastOtherApplication> last;
    QList<FillCredentials> fills;
    int permissionRequests = 0;

    QCoro::Task<FillOutcome> fill(FillCredentials credentials) override
    {
        fills.append(credentials);
        co_return outcome;
    }
    QCoro::Task<> requestPermission() override
    {
        ++permissionRequests;
        co_return;
    }
    std::optional<LastOtherApplication> previousApplication() const override { return last; }
};
