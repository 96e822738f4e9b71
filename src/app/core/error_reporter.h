#pragma once

#include "core/errors.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// The process-wide sink for failures that no caller handles: a coroutine started without
// being awaited, or an exception escaping an event handler. Each one is logged and announced
// through errorReported, which the root view shows as a message; nothing is dropped silently.
class ErrorReporter : public QObject
{
    Q_OBJECT
public:
    static ErrorReporter &instance();

    // Logs "[Error] <where>: <text>" and emits errorReported with that log text and
    // failureReported with the failure, which the root view turns into a sentence.
    void report(std::exception_ptr error, const QString &where);

Q_SIGNALS:
    void errorReported(const QString &message);
    void failureReported(std::exception_ptr failure);
};

// Starts a task without waiting for it; a failure goes to the reporter.
void launchReported(QCoro::Task<> task, const QString &where);

// Runs an event handler; an exception it throws goes to the reporter instead of unwinding
// through Qt's event loop.
void runReported(const std::function<void()> &handler, const QString &where);
