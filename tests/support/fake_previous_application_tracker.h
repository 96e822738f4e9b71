#pragma once

#include "core/services/previous_application_tracker.h"

// The host's record of the last active other application, as a test sets it.
class FakePreviousApplicationTracker : public PreviousApplicationTracker
{
public:
    std::optional<PreviousApplication> current;
    int asked = 0;

    // Another application becomes active.
    void activate(const QString &executable, const QString &windowClass = {})
    {
        PreviousApplication app = current.value_or(PreviousApplication{});
        app.activation += 1;
        app.executable = executable;
        app.windowClass = windowClass;
        current = app;
    }

    QCoro::Task<std::optional<PreviousApplication>> previousApplication() override
    {
        ++asked;
        co_return current;
    }
};
