/*
 * Puts two WorkerRunner implementations through the same kind of call: one that moves the work to
 * a thread pool and one that counts its runs. With both, the function's value or its exception
 * reaches the caller through the awaited task.
 */
#include "platform/worker/worker_runner.h"

#include <QtTest>

#include <QThread>

#include "support/await_task.h"


class TestWorkerRunner : public QObject
{
    Q_OBJECT
private slots:
    void threadPoolRunsOffTheCallingThread()
    {
        ThreadPoolWorkerRunner runner;
        QThread *caller = QThread::currentThread();
        const QByteArray input("copied input");
        // The input is captured by value, so the function on the other thread owns its copy.
        // "copied input" has 12 characters, the length expected below.
        const auto [ranElsewhere, length] = awaitTask(runner.run([input, caller]() {
            return std::make_pair(QThread::currentThread() != caller, input.size());
        }));
        QVERIFY(ranElsewhere);
        QCOMPARE(length, 12);
    }

    void exceptionsReachTheCaller()
    {
        ThreadPoolWorkerRunner runner;
        // A lambda that only throws would be deduced as returning void; "-> int" keeps this on the
        // path that returns a value.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 awaitTask(runner.run([]() -> int { throw std::invalid_argument("bad"); })));
        int sideEffect = 0;
        // The coroutine gives the void call a result that QVERIFY can test.
        auto voidTask = [&]() -> QCoro::Task<bool> {
            co_await runner.run([&sideEffect]() { sideEffect = 7; });
            co_return true;
        };
        QVERIFY(awaitTask(voidTask()));
        QCOMPARE(sideEffect, 7);
    }

    void countingRunnerRunsInlineAndCounts()
    {
        CountingWorkerRunner runner;
        WorkerRunner &asBase = runner;
        QCOMPARE(awaitTask(asBase.run([]() { return 2; })), 2);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(asBase.run([]() -> int { throw std::runtime_error("x"); })));
        // The run that threw counts too: 1 + 1 = 2.
        QCOMPARE(runner.runs(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWorkerRunner)
#include "tst_worker_runner.moc"
