#pragma once

#include "foundation/state/provider.h"

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

// A running timer; destroying the handle stops it.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The one source of time and timers, so that tests can move time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Calls `callback` once after `delay`, or every `delay` when `repeating`.
    virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                                                   bool repeating = false) = 0;

    // co_await clock.sleep(2s): resumes on this clock's timer.
    auto sleep(std::chrono::milliseconds delay)
    {
        struct Awaiter
        {
            Clock &clock;
            std::chrono::milliseconds delay;
            std::unique_ptr<ClockTimer> timer;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                timer = clock.startTimer(delay, [handle]() { handle.resume(); });
            }
            void await_resume() noexcept {}
        };
        return Awaiter{*this, delay, nullptr};
    }
};

// Wall-clock time and QTimer timers.
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                                           bool repeating = false) override;
};

inline const Provider<Clock> clockProvider{
    [](Ref &) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); }};
