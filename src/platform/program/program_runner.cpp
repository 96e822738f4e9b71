#include "platform/program/program_runner.h"

#include <QElapsedTimer>
#include <QProcess>

#include <qcoro/qcoroprocess.h>

#include <algorithm>
#include <memory>

namespace {

// What a program may print before the rest is dropped: the callers read a path or a name.
constexpr qsizetype kMaxOutput = 64 * 1024;

void prepare(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
}

} // namespace

QCoro::Task<ProgramResult> SystemProgramRunner::run(QString program, QStringList arguments,
                                                    std::chrono::milliseconds limit)
{
    ProgramResult result;
    auto process = std::make_unique<QProcess>();
    prepare(*process);
    process->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    auto starting = qCoro(*process).start(program, arguments, QIODevice::ReadOnly, limit);
    result.started = co_await starting;
    if (!result.started)
        co_return result;
    // The limit covers the whole run, the start included.
    const auto left = std::max(limit - std::chrono::milliseconds(clock.elapsed()), std::chrono::milliseconds(1));
    // A quick program may have ended already, which the wait would report as a failure.
    bool finished = process->state() == QProcess::NotRunning;
    if (!finished) {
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
