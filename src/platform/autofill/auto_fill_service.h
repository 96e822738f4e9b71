#pragma once

#include "platform/autofill/auto_fill.h"
#include "platform/autofill/auto_fill_parts.h"

#include <memory>

// The desktop's auto-fill: follows the active window from its creation, finds the login fields
// of the last other application and types into them.
class AutoFillService : public AutoFill
{
public:
    explicit AutoFillService(AutoFillParts parts);
    AutoFillService(const AutoFillService &) = delete;
    AutoFillService &operator=(const AutoFillService &) = delete;
    // A running request ends `closed` at its next step.
    ~AutoFillService() override;

    // `busy` while another request is typing; empty texts count as absent.
    QCoro::Task<FillOutcome> fill(FillCredentials credentials) override;
    QCoro::Task<> requestPermission() override;
    std::optional<LastOtherApplication> previousApplication() const override;
    // Whether fields of other applications can be read and typed into.
    QCoro::Task<bool> hasPermission();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared; // also held by running requests
};
