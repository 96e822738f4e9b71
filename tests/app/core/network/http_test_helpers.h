#pragma once

#include "core/network/http_exception.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QTcpServer>

#include <optional>

#include <exception>

namespace detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *failure)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end in a nested event loop; rethrows its failure (QCoro::waitFor alone
// never returns when the task throws).
template<typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    QCoro::waitFor(detail::capture(std::move(task), &result, &failure));
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// Runs a task to its end and gives its HTTP failure, if any.
template<typename T>
std::optional<HttpException> httpFailureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const HttpException &error) {
        return error;
    }
    return std::nullopt;
}

// A loopback port on which nothing listens: connecting to it is refused.
inline quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
