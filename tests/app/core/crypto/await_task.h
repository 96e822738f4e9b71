#pragma once

// Runs a QCoro task to completion in a local event loop and rethrows its failure
// (QCoro::waitFor never returns when the task throws).

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

template<typename T>
T awaitTask(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
