#pragma once

#include "platform/autofill/auto_fill_parts.h"
#include "platform/channel/method_channel.h"

#include <memory>

// The answers of the auto-fill channel (see host/auto_fill_plugin.h for the methods): follows
// the active window from its creation, finds the login fields of the last other application
// and types into them.
class AutoFillService
{
public:
    explicit AutoFillService(AutoFillParts parts);
    AutoFillService(const AutoFillService &) = delete;
    AutoFillService &operator=(const AutoFillService &) = delete;
    // A running request is answered "PLUGIN_CLOSED" at its next step.
    ~AutoFillService();

    QCoro::Task<MethodResult> handle(MethodCall call);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared; // also held by running requests
};
