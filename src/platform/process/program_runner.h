#pragma once

#include "platform/state/provider.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

// What a finished program left: its exit code and everything it wrote.
struct ProgramResult
{
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a command-line program: an argument list, never a shell; the application's environment
// plus the variables given; standard input closed. Waits without blocking the event loop.
// Fails with PlatformError "process_start_failed" (with the system's words) when the program
// cannot be started, "process_crashed" when it dies from a signal, and "process_timeout" when
// it has not ended within `limit`; it is then killed.
class ProgramRunner
{
public:
    virtual ~ProgramRunner() = default;
    virtual QCoro::Task<ProgramResult> run(QString program, QStringList arguments,
                                           QHash<QString, QString> addedEnvironment,
                                           std::chrono::milliseconds limit) = 0;
};

// QProcess, with the program looked up on PATH.
class QProcessProgramRunner : public ProgramRunner
{
public:
    QCoro::Task<ProgramResult> run(QString program, QStringList arguments, QHash<QString, QString> addedEnvironment,
                                   std::chrono::milliseconds limit) override;
};

inline const Provider<ProgramRunner> programRunnerProvider{
    [](Ref &) -> std::shared_ptr<ProgramRunner> { return std::make_shared<QProcessProgramRunner>(); }};
