#pragma once

#include "platform/program/program_runner.h"

#include <chrono>

// Runs real programs as SystemProgramRunner does but lets each take as long as it needs: the
// limits the application sets are for a desktop answering a user, and a short shell script can
// outlast them when every core is busy. The test runner's own time limit is the net for a hang.
class PatientProgramRunner : public SystemProgramRunner
{
public:
    QCoro::Task<ProgramResult> run(QString program, QStringList arguments, std::chrono::milliseconds,
                                   QHash<QString, QString> addedEnvironment = {}) override
    {
        return SystemProgramRunner::run(std::move(program), std::move(arguments), std::chrono::hours(1),
                                        std::move(addedEnvironment));
    }
};
