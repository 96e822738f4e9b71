#pragma once

#include "platform/clock/clock.h"

#include <map>

// A clock that moves only when a test advances it; timers fire during advance(), in the
// order they are due, with now() set to their due time.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                                           bool repeating = false) override;

    void advance(std::chrono::milliseconds by);
    int activeTimers() const { return int(m_timers->size()); }

private:
    struct Entry
    {
        QDateTime due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> callback;
    };
    using Timers = std::map<quint64, Entry>;

    QDateTime m_now;
    quint64 m_nextId = 1;
    // Shared with the timer handles, which may outlive the clock.
    std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();

    friend class FakeClockTimer;
};
