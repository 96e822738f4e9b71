#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// How long a task takes depends on how loaded the machine is (a key derivation beside seven other
// test programs takes many times its quiet figure), so by default awaitTask waits as long as it
// takes: the test runner's own time limit is the net for a task that really hangs.
inline constexpr int kNoTimeLimit = -1;

// Runs the event loop until `task` ends and gives its result or rethrows its exception
// (QCoro::waitFor of QCoro 0.8 hangs on exceptions). Throws after `timeoutMs` when one is given.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = kNoTimeLimit)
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
