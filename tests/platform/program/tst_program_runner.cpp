/*
 * Runs SystemProgramRunner on ordinary Unix tools and checks the ProgramResult it yields. At this
 * level a missing program, a non-zero exit and a passed time limit are not exceptions: they come
 * back as started, exitCode and timedOut, and succeeded() is false for each of them.
 */
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

class TestProgramRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Arguments reach the program as they are: nothing is read by a shell.
    void argumentsAreNotParsed()
    {
        SystemProgramRunner runner;
        // A shell would act on the semicolon, the substitutions and the redirection. printf with
        // %s writes its argument back without a newline, so the output can be compared exactly.
        const QString tricky = QStringLiteral("a b; echo injected $(id) `id` > /tmp/x");
        const ProgramResult result = awaitTask(
            runner.run(QStringLiteral("printf"), {QStringLiteral("%s"), tricky}, 3s));
        QVERIFY(result.succeeded());
        QCOMPARE(QString::fromUtf8(result.standardOutput), tricky);
    }

    void exitCodeAndMissingProgram()
    {
        SystemProgramRunner runner;
        ProgramResult result = awaitTask(
            runner.run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, 3s));
        // started tells a program that ran and failed from one that was not found, as in the
        // second run below.
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.succeeded());
        result = awaitTask(runner.run(QStringLiteral("olvarin-no-such-program"), {}, 3s));
        QVERIFY(!result.started);
        QVERIFY(!result.succeeded());
    }

    void standardInputIsClosed()
    {
        SystemProgramRunner runner;
        // cat would wait for input for ever if standard input were left open.
        const ProgramResult result = awaitTask(runner.run(QStringLiteral("cat"), {}, 3s));
        // At end of input cat exits with 0 and prints nothing; kept waiting, it would run into the
        // 3 s limit instead.
        QVERIFY(result.succeeded());
        QVERIFY(result.standardOutput.isEmpty());
    }

    void timeLimitKillsWithoutBlocking()
    {
        SystemProgramRunner runner;
        // At 50 ms a tick, the 500 ms limit leaves room for about ten. Five or more show that the
        // event loop kept running; a blocking wait would leave the count at zero.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        const ProgramResult result = awaitTask(runner.run(QStringLiteral("sleep"), {QStringLiteral("30")}, 500ms));
        QVERIFY(result.started);
        QVERIFY(result.timedOut);
        QVERIFY(!result.succeeded());
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(ticks >= 5);
    }
};

OLVARIN_TEST_GUILESS(TestProgramRunner)
#include "tst_program_runner.moc"
