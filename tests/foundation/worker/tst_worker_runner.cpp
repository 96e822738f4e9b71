/*
 * Checks where worker runners execute their jobs, in which order, and how results and exceptions
 * come back to the caller. Jobs record the current thread or a side effect in locals of the test,
 * which may be read only after the job is known to have finished: by awaiting it, by waitForDone()
 * or by destroying the runner.
 */
#include "foundation/worker/worker_runner.h"

#include <QtTest>

#include <QMutex>
#include <QSet>
#include <QThread>

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

class TestWorkerRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void threadPoolRunsOffTheCallingThread()
    {
        ThreadPoolWorkerRunner runner;
        QThread *caller = QThread::currentThread();
        const QByteArray input("copied input");
        // The threads are compared inside the job, because only there does the current thread mean
        // the one that runs it. The length is that of the captured copy, 12 bytes.
        const auto [ranElsewhere, length] = awaitTask(
            runner.run([input, caller]() { return std::make_pair(QThread::currentThread() != caller, input.size()); }));
        QVERIFY(ranElsewhere);
        QCOMPARE(length, 12);
    }

    void exceptionsReachTheCaller()
    {
        ThreadPoolWorkerRunner runner;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 awaitTask(runner.run([]() -> int { throw std::invalid_argument("bad"); })));
        int sideEffect = 0;
        auto voidTask = [&]() -> QCoro::Task<bool> {
            co_await runner.run([&sideEffect]() { sideEffect = 7; });
            co_return true;
        };
        QVERIFY(awaitTask(voidTask()));
        QCOMPARE(sideEffect, 7);
    }

    void dedicatedThreadRunsEveryJobInOrderOnOneThread()
    {
        QList<int> order;
        QSet<QThread *> threads;
        QMutex guard;
        auto record = [&](int n) {
            // The number is captured by value because the parameter is gone by the time the job
            // runs; the rest refers to locals declared before the runner, which outlive it.
            return [&, n] {
                // Slower first jobs would let a second thread overtake them.
                QThread::msleep(n == 0 ? 30 : 1);
                // Should jobs ever run in parallel, the lock keeps the containers intact, so the
                // test fails on its comparisons and not through a data race.
                QMutexLocker lock(&guard);
                order.append(n);
                threads.insert(QThread::currentThread());
            };
        };
        {
            DedicatedThreadWorkerRunner runner;
            for (int n = 0; n < 3; ++n)
                runner.runDetached(record(n));
            // This job is queued behind the first three, so once it has been awaited their entries
            // are complete.
            QCOMPARE(awaitTask(runner.run([] { return QThread::currentThread(); })) == QThread::currentThread(), false);
            QCOMPARE(order, QList<int>({0, 1, 2}));
            runner.runDetached(record(3));
            // Dropping the runner waits for what is queued.
        }
        QCOMPARE(order, QList<int>({0, 1, 2, 3}));
        QCOMPARE(threads.size(), 1);
        DedicatedThreadWorkerRunner failing;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 awaitTask(failing.run([]() -> int { throw std::invalid_argument("bad"); })));
    }

    void releaseFreesWhatItIsGivenOnTheWorker()
    {
        struct Recorder
        {
            QThread **freedOn;
            ~Recorder() { *freedOn = QThread::currentThread(); }
        };
        QThread *firstFreedOn = nullptr;
        QThread *secondFreedOn = nullptr;
        DedicatedThreadWorkerRunner runner;
        QThread *worker = awaitTask(runner.run([] { return QThread::currentThread(); }));
        // The object is constructed in place, so its destructor runs exactly once and no temporary
        // writes the wrong thread.
        auto first = std::make_shared<Recorder>(&firstFreedOn);
        QList<std::shared_ptr<Recorder>> second{std::make_shared<Recorder>(&secondFreedOn)};
        // Moving gives up the test's own references; a copy kept here would let the objects live
        // on past the release.
        runner.release(std::move(first), std::move(second));
        // Until this returns, the two pointers may still be null or about to be written by the
        // worker.
        runner.waitForDone();
        QCOMPARE(firstFreedOn, worker);
        QCOMPARE(secondFreedOn, worker);
    }

    void countingRunnerRunsInlineAndCounts()
    {
        CountingWorkerRunner runner;
        WorkerRunner &asBase = runner;
        QCOMPARE(awaitTask(asBase.run([]() { return 2; })), 2);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(asBase.run([]() -> int { throw std::runtime_error("x"); })));
        // The job that threw counts as a run too.
        QCOMPARE(runner.runs(), 2);
    }
};

OLVARIN_TEST_GUILESS(TestWorkerRunner)
#include "tst_worker_runner.moc"
