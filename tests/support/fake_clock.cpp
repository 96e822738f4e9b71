/*
 * Timers live in a map keyed by id that the clock shares with its handles. Starting a timer adds
 * an entry, advance() steps the time from one due entry to the next and runs its callback, and
 * stopping or destroying a handle erases the entry. Handles hold the map weakly, so after the
 * clock is gone they do nothing.
 */
#include "support/fake_clock.h"

class FakeClockTimer : public ClockTimer
{
public:
    FakeClockTimer(std::weak_ptr<FakeClock::Timers> timers, quint64 id) : m_timers(timers), m_id(id) {}
    ~FakeClockTimer() override { stop(); }
    void stop() override
    {
        if (auto timers = m_timers.lock())
            timers->erase(m_id);
    }
    bool isActive() const override
    {
        auto timers = m_timers.lock();
        return timers && timers->count(m_id);
    }

private:
    std::weak_ptr<FakeClock::Timers> m_timers;
    quint64 m_id;
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

FakeClock::~FakeClock() = default;

std::unique_ptr<ClockTimer> FakeClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                                                  bool repeating)
{
    const quint64 id = m_nextId++;
    m_timers->emplace(id, Entry{m_now.addMSecs(delay.count()), delay, repeating, std::move(callback)});
    return std::make_unique<FakeClockTimer>(m_timers, id);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime end = m_now.addMSecs(by.count());
    for (;;) {
        // Earliest due timer; equal times fire in the order they were started.
        auto next = m_timers->end();
        for (auto it = m_timers->begin(); it != m_timers->end(); ++it) {
            if (it->second.due <= end && (next == m_timers->end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers->end())
            break;
        m_now = next->second.due;
        // Copied, because erasing the entry, here or from inside the callback, would destroy the
        // function being run.
        const auto callback = next->second.callback;
        // The next due time counts from the last: a 10 s timer advanced by 25 s fires at 10 and
        // 20, then waits for 30. A repeating timer with no interval fires once, or this loop would
        // not end.
        if (next->second.repeating && next->second.interval.count() > 0)
            next->second.due = m_now.addMSecs(next->second.interval.count());
        else
            m_timers->erase(next);
        callback(); // may start or stop timers
    }
    m_now = end;
}
