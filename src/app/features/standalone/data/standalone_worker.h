#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a pure function on a worker thread and hands its result (or its exception, unchanged)
// back to the awaiting coroutine. The function must own copies of everything it touches.
//
// Coroutines here take their arguments by reference and copy them before the first suspension
// (tasks start eagerly): GCC 12 destroys a by-value coroutine parameter twice when the argument
// is a temporary.
template<typename F>
QCoro::Task<std::invoke_result_t<std::decay_t<F>>> runStandaloneWorker(QThreadPool *pool, const F &function)
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    std::decay_t<F> fn = function;
    if constexpr (std::is_void_v<R>) {
        auto future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
            std::exception_ptr error;
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            return error;
        });
        std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        struct Outcome
        {
            std::optional<R> value;
            std::exception_ptr error;
        };
        auto future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
            Outcome outcome;
            try {
                outcome.value.emplace(fn());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}
