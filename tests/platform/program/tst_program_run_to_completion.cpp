/*
 * Drives runToCompletion() through the real SystemProgramRunner, with FakeProgram supplying a tool
 * whose behaviour is scripted per first argument and which records what it was given. A program
 * that ends yields a ProgramResult, even with a non-zero exit code. One that cannot start or
 * outlives its limit raises a PlatformError, which failureCode() turns into its code for
 * comparison.
 */
#include "support/await_task.h"
#include "support/fake_program.h"
#include "platform/platform_error.h"
#include "platform/program/program_runner.h"
#include "test_main/olvarin_test.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Returns an empty string when the task finishes normally, so an unexpected success fails the
// comparison with a code. Exceptions other than PlatformError pass through to the test.
QString failureCode(QCoro::Task<ProgramResult> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const PlatformError &error) {
        return error.code();
    }
    return QString();
}

} // namespace

class TestProgramRunToCompletion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Arguments reach the program one by one as given (no shell sees them), the added variables
    // join the application's environment, and standard input is closed.
    void argumentsEnvironmentAndOutput()
    {
        FakeProgram tool(QStringLiteral("tool"));
        tool.answer(QStringLiteral("run"), "out ✓\n", 3, "err text\n");
        qputenv("OLVARIN_INHERITED", "kept");
        SystemProgramRunner runner;
        // A shell would split the second argument, expand the third and could lose the empty one.
        // The recorded list must equal this one, with "run" itself and the empty last entry.
        const QStringList args{QStringLiteral("run"), QStringLiteral("two words"), QStringLiteral("$HOME;`id`"),
                               QStringLiteral("")};
        const ProgramResult result = awaitTask(runToCompletion(
            runner, QStringLiteral("tool"), args, 10s, {{QStringLiteral("OP_SESSION"), QStringLiteral("t 1")}}));
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.standardOutput, QByteArray("out ✓\n"));
        QCOMPARE(result.standardError, QByteArray("err text\n"));
        QCOMPARE(tool.argv(QStringLiteral("run")), args);
        QCOMPARE(tool.env(QStringLiteral("run"), QStringLiteral("OP_SESSION")), QStringLiteral("t 1"));
        QCOMPARE(tool.env(QStringLiteral("run"), QStringLiteral("OLVARIN_INHERITED")), QStringLiteral("kept"));
        QCOMPARE(tool.stdinState(QStringLiteral("run")), QStringLiteral("closed"));
    }

    void failures()
    {
        SystemProgramRunner runner;
        QCOMPARE(failureCode(runToCompletion(runner, QStringLiteral("olvarin-no-such-program"), {}, 5s)),
                 QStringLiteral("process_start_failed"));

        FakeProgram tool(QStringLiteral("tool"));
        // The scripted delay is far beyond the 300 ms limit given below, so only the limit can end
        // the call in time.
        tool.hang(QStringLiteral("wait"), 30);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureCode(runToCompletion(runner, QStringLiteral("tool"), {QStringLiteral("wait")}, 300ms)),
                 QStringLiteral("process_timeout"));
        // The code alone would also fit a call that waited for the program's own end before
        // reporting. The elapsed time rules that out, with ample room above 300 ms for a slow
        // machine.
        QVERIFY2(clock.elapsed() < 5000, "the hanging program was not ended at its limit");
    }
};

OLVARIN_TEST_GUILESS(TestProgramRunToCompletion)
#include "tst_program_run_to_completion.moc"
