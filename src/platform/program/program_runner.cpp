#include "platform/program/program_runner.h"

#include "platform/platform_error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QProcessEnvironment>

#include <qcoro/qcoroprocess.h>

#include <memory>

namespace {

// What a program may print before the rest is dropped: an item list of a large vault fits.
constexpr qsizetype kMaxOutput = 64 * 1024 * 1024;

void prepare(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
}

} // namespace

QCoro::Task<ProgramResult> SystemProgramRunner::run(QString program, QStringList arguments,
                                                    std::chrono::milliseconds limit,
                                                    QHash<QString, QString> addedEnvironment)
{
    ProgramResult result;
    auto process = std::make_unique<QProcess>();
    prepare(*process);
    if (!addedEnvironment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = addedEnvironment.cbegin(); it != addedEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process->setProcessEnvironment(environment);
    }
    // A program that cannot start is answered at once: the start's wait would otherwise only
    // end at the time limit.
    const QString found = program.contains(QLatin1Char('/')) ? (QFileInfo(program).isExecutable() ? program : QString())
                                                             : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        result.startError = QStringLiteral("%1: no such program").arg(program);
        co_return result;
    }
    QElapsedTimer clock;
    clock.start();
    auto starting = qCoro(*process).start(program, arguments, QIODevice::ReadOnly, limit);
    result.started = co_await starting;
    if (!result.started) {
        result.startError = process->errorString();
        co_return result;
    }
    // The limit covers the whole run, the start included. A quick program may have ended already,
    // which the wait would report as a failure. The wait's timer is a coarse one that may end up
    // to 5 % early, so what is left of the limit is waited for again.
    bool finished = process->state() == QProcess::NotRunning;
    for (auto left = limit - std::chrono::milliseconds(clock.elapsed()); !finished && left.count() > 0;
         left = limit - std::chrono::milliseconds(clock.elapsed())) {
        auto finishing = qCoro(*process).waitForFinished(left);
        finished = co_await finishing;
        finished = finished || process->state() == QProcess::NotRunning;
    }
    if (!finished) {
        result.timedOut = true;
        process->kill();
        // Reaped without waiting for it here: the process object goes when it has ended.
        QProcess *orphan = process.release();
        QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
        co_return result;
    }
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    result.standardOutput = process->readAllStandardOutput().left(kMaxOutput);
    result.standardError = process->readAllStandardError().left(kMaxOutput);
    co_return result;
}

// `runner` is read only before the first wait (a task starts at once), while the caller's reference holds.
QCoro::Task<ProgramResult> runToCompletion(ProgramRunner &runner, QString program, QStringList arguments,
                                           std::chrono::milliseconds limit, QHash<QString, QString> addedEnvironment)
{
    QCoro::Task<ProgramResult> running = runner.run(program, arguments, limit, addedEnvironment);
    ProgramResult result = co_await running;
    if (!result.started)
        throw PlatformError(QStringLiteral("process_start_failed"), result.startError);
    if (result.timedOut)
        throw PlatformError(
            QStringLiteral("process_timeout"),
            QStringLiteral("%1 did not end within %2 s").arg(program).arg((limit.count() + 999) / 1000));
    if (result.crashed)
        throw PlatformError(QStringLiteral("process_crashed"), QStringLiteral("%1 ended abnormally").arg(program));
    co_return result;
}

bool SystemProgramRunner::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    prepare(process);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}
