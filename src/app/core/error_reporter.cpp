/*
 * Gathers failures nobody awaits or catches: launchReported and runReported wrap the work in a try
 * block, and what escapes goes to one shared reporter, which logs it before emitting its signals.
 */
#include "core/error_reporter.h"

#include "core/core_logging.h"
#include "core/errors.h"

ErrorReporter &ErrorReporter::instance()
{
    static ErrorReporter reporter;
    return reporter;
}

void ErrorReporter::report(std::exception_ptr error, const QString &where)
{
    const QString text = displayTextOf(error);
    qCWarning(lcError).noquote() << where + QStringLiteral(": ") + text;
    Q_EMIT errorReported(text);
    Q_EMIT failureReported(error);
}

namespace {

// Both parameters are taken by value so that they live in the coroutine frame; references could
// dangle once launchReported returns.
QCoro::Task<> watchTask(QCoro::Task<> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ErrorReporter::instance().report(std::current_exception(), where);
    }
}

} // namespace

void launchReported(QCoro::Task<> task, const QString &where)
{
    // Dropping the watcher's handle lets the coroutine run on to its end on its own.
    watchTask(std::move(task), where);
}

void runReported(const std::function<void()> &handler, const QString &where)
{
    try {
        handler();
    } catch (...) {
        ErrorReporter::instance().report(std::current_exception(), where);
    }
}
