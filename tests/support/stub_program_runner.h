#pragma once

#include "platform/program/program_runner.h"

#include <QList>

// A runner for tests that must start no process: every run answers `result` and is recorded.
class StubProgramRunner : public ProgramRunner
{
public:
    ProgramResult result;    // not started unless a test says otherwise
    QList<QStringList> runs; // program first, then its arguments

    QCoro::Task<ProgramResult> run(QString program, QStringList arguments, std::chrono::milliseconds,
                                   QHash<QString, QString>) override
    {
        runs.append(QStringList{program} + arguments);
        co_return result;
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        runs.append(QStringList{program} + arguments);
        return result.started;
    }
};
