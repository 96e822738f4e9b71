#pragma once

#include "foundation/state/provider.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

// How a run of a command-line program ended.
struct ProgramResult
{
    bool started = false;  // false: not found or not executable
    bool timedOut = false; // stopped at the time limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString startError; // the system's words when it could not be started

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs programs as an argument list, never through a shell: no text of ours or of the user's
// is ever parsed as a command line. Standard input is closed; the program gets the application's
// environment plus the variables given.
class ProgramRunner
{
public:
    virtual ~ProgramRunner() = default;

    // Runs `program` (looked up on PATH when it has no slash) and waits without blocking the
    // event loop; a run still going at `limit` is killed and reported as timed out.
    virtual QCoro::Task<ProgramResult> run(QString program, QStringList arguments, std::chrono::milliseconds limit,
                                           QHash<QString, QString> addedEnvironment = {}) = 0;
    // Starts `program` on its own, not waiting for it; false when it cannot be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

// QProcess behind the interface.
class SystemProgramRunner : public ProgramRunner
{
public:
    QCoro::Task<ProgramResult> run(QString program, QStringList arguments, std::chrono::milliseconds limit,
                                   QHash<QString, QString> addedEnvironment = {}) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
};

// A run whose program must end on its own: fails with PlatformError "process_start_failed"
// (with the system's words) when it cannot be started, "process_crashed" when it dies from a
// signal, and "process_timeout" when it has not ended within `limit` (it is then killed).
QCoro::Task<ProgramResult> runToCompletion(ProgramRunner &runner, QString program, QStringList arguments,
                                           std::chrono::milliseconds limit,
                                           QHash<QString, QString> addedEnvironment = {});

inline const Provider<ProgramRunner> programRunnerProvider{
    [](Ref &) -> std::shared_ptr<ProgramRunner> { return std::make_shared<SystemProgramRunner>(); }};
