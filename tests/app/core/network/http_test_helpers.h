#pragma once

#include "core/network/http_exception.h"
#include "support/await_task.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QTcpServer>

#include <optional>

// Runs a task to its end and gives its HTTP failure, if any.
template<typename T>
std::optional<HttpException> httpFailureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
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
