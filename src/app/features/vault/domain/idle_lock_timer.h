#pragma once

#include "platform/clock/clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class SecureStorageService;

// Locks a vault after the app's auto-lock minutes without user activity; with no minutes set
// it never fires. Server mode and the local vault follow the same setting.
class IdleLockTimer
{
public:
    explicit IdleLockTimer(std::function<void()> lock);
    ~IdleLockTimer();

    // Reads the setting and starts counting again. Of several restarts that overlap while the
    // setting is read, the last to finish wins. The storage and the clock are services of the
    // container, which outlives every vault holder that owns a timer.
    QCoro::Task<> restart(SecureStorageService &storage, Clock &clock);
    void stop();
    bool isActive() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
