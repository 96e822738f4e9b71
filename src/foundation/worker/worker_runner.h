#pragma once

#include "foundation/state/provider.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

class QThreadPool;

// Runs pure functions off the UI thread. Give the function copies of its inputs; it returns
// plain data. An exception thrown by the function is rethrown to the awaiting caller.
class WorkerRunner
{
public:
    virtual ~WorkerRunner() = default;

    template<typename F>
    auto run(F function) -> QCoro::Task<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto error = std::make_shared<std::exception_ptr>();
        if constexpr (std::is_void_v<R>) {
            // A named job, not a converted temporary (docs/coroutines.md, rule 3).
            std::function<void()> job = [function = std::move(function), error]() mutable {
                try {
                    function();
                } catch (...) {
                    *error = std::current_exception();
                }
            };
            QFuture<void> done = start(std::move(job));
            co_await done;
            if (*error)
                std::rethrow_exception(*error);
        } else {
            auto result = std::make_shared<std::optional<R>>();
            std::function<void()> job = [function = std::move(function), error, result]() mutable {
                try {
                    result->emplace(function());
                } catch (...) {
                    *error = std::current_exception();
                }
            };
            QFuture<void> done = start(std::move(job));
            co_await done;
            if (*error)
                std::rethrow_exception(*error);
            co_return std::move(**result);
        }
    }

    // Lets go of the values on a worker, unawaited: taking tens of thousands of entries apart
    // holds up the thread that does it for longer than a frame. Whether they are large enough
    // to pay for the hand-over is the caller's call. The values must be safe to free on another
    // thread (nothing else may still change them).
    template<typename... Values>
    void release(Values... values)
    {
        auto box = std::make_shared<std::optional<std::tuple<Values...>>>(std::in_place, std::move(values)...);
        start([box] { box->reset(); });
    }

protected:
    // Starts `job`, which never throws, and gives a future that ends with it.
    virtual QFuture<void> start(std::function<void()> job) = 0;
};

// Runs every job on Qt's global thread pool.
class ThreadPoolWorkerRunner : public WorkerRunner
{
protected:
    QFuture<void> start(std::function<void()> job) override;
};

// Runs every job, in the order given, on one thread of its own that stays as long as the runner.
// Large jobs that come back again and again (a sync's answer) then find the memory the last one
// used: touching fresh pages costs far more than reusing them.
class DedicatedThreadWorkerRunner : public WorkerRunner
{
public:
    DedicatedThreadWorkerRunner();
    // Waits for the jobs still queued.
    ~DedicatedThreadWorkerRunner() override;

    // Runs a job whose end nobody awaits; it must not throw.
    void runDetached(std::function<void()> job) { start(std::move(job)); }
    void waitForDone();

protected:
    QFuture<void> start(std::function<void()> job) override;

private:
    std::unique_ptr<QThreadPool> m_thread;
};

// Runs every job at once on the calling thread and counts them; for tests.
class CountingWorkerRunner : public WorkerRunner
{
public:
    int runs() const { return m_runs; }

protected:
    QFuture<void> start(std::function<void()> job) override;

private:
    int m_runs = 0;
};

inline const Provider<WorkerRunner> workerRunnerProvider{
    [](Ref &) -> std::shared_ptr<WorkerRunner> { return std::make_shared<ThreadPoolWorkerRunner>(); }};
