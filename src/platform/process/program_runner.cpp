/*
 * Runs a program through QProcess inside a coroutine: it sets up environment and input, starts the
 * program, waits until the start has settled, then waits for the end. StartAwaiter serves the
 * first wait and QCoro the second. A failed stage throws PlatformError, while a normal exit
 * returns the output whatever its exit code.
 */
#include "platform/process/program_runner.h"

#include "platform/platform_error.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <qcoro/qcoroprocess.h>

#include <coroutine>
#include <memory>

namespace {

// Resumes once the process has left the starting state: running, or failed to start (a missing
// program is reported at once, never after a time-out).
struct StartAwaiter
{
    QProcess &process;

    // If the start has already settled, its signals are past and could not resume the coroutine,
    // so it must not suspend.
    bool await_ready() const noexcept { return process.state() != QProcess::Starting; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both signals can fire, as when a started program crashes later, but a handle may be
        // resumed only once per suspension. The connections hold copies of the lambda, so the flag
        // is shared.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            // Resuming from the event loop lets QProcess finish emitting first; the resumed
            // coroutine may throw and destroy it.
            QTimer::singleShot(0, [handle] { handle.resume(); });
        };
        QObject::connect(&process, &QProcess::started, &process, resume);
        QObject::connect(&process, &QProcess::errorOccurred, &process, resume);
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<ProgramResult> QProcessProgramRunner::run(QString program, QStringList arguments,
                                                      QHash<QString, QString> addedEnvironment,
                                                      std::chrono::milliseconds limit)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = addedEnvironment.cbegin(); it != addedEnvironment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    // A program that asks for input must not wait for a terminal it will never get.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);

    process.start();
    co_await StartAwaiter{process};
    if (process.state() != QProcess::Running)
        throw PlatformError(QStringLiteral("process_start_failed"), process.errorString());
    // The limit counts from here, after the start.
    QCoro::Task<bool> finishing = qCoro(process).waitForFinished(limit);
    const bool finished = co_await finishing;
    if (!finished) {
        process.kill();
        // Blocks this thread for at most one second while the killed program is reaped.
        process.waitForFinished(1000);
        // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
        throw PlatformError(QStringLiteral("process_timeout"),
                            QStringLiteral("%1 did not end within %2 s").arg(program).arg((limit.count() + 999) / 1000));
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw PlatformError(QStringLiteral("process_crashed"), QStringLiteral("%1 ended abnormally").arg(program));
    co_return ProgramResult{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
