#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// For a task that cannot hang (a computation, a local server whose client has deadlines of its
// own), whose time depends only on how loaded the machine is: awaitTask then waits as long as it
// takes, and the test runner's own time limit stays the net for a real fault.
inline constexpr int kNoTimeLimit = -1;

// Runs the event loop until `task` ends and gives its result or rethrows its exception
// (QCoro::waitFor of QCoro 0.8 hangs on exceptions). Throws after `timeoutMs` (kNoTimeLimit:
// never).
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    auto waiter = [](QCoro::Task<T> &t, std::optional<Stored> &r, std::exception_ptr &e, bool &d) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                r = true;
            } else {
                r = co_await t;
            }
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    auto running = waiter(task, result, error, done);
    // The wait sleeps until an event comes; this one ends it at the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    if (timeoutMs != kNoTimeLimit)
        wake.start(timeoutMs);
    const QDeadlineTimer deadline = timeoutMs == kNoTimeLimit ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                              : QDeadlineTimer(timeoutMs);
    while (!done) {
        if (deadline.hasExpired())
            throw std::runtime_error("awaitTask: timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The task with its result dropped, where a Task<void> is asked for.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await task;
}
