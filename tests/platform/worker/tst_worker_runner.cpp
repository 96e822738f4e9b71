#include "platform/worker/worker_runner.h"

#include <QtTest>

#include <QThread>

namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = waiter();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return *result;
}

} // namespace

class TestWorkerRunner : public QObject
{
    Q_OBJECT
private slots:
    void threadPoolRunsOffTheCallingThread()
    {
        ThreadPoolWorkerRunner runner;
        QThread *caller = QThread::currentThread();
        const QByteArray input("copied input");
        const auto [ranElsewhere, length] = await(runner.run([input, caller]() {
            return std::make_pair(QThread::currentThread() != caller, input.size());
        }));
        QVERIFY(ranElsewhere);
        QCOMPARE(length, 12);
    }

    void exceptionsReachTheCaller()
    {
        ThreadPoolWorkerRunner runner;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 await(runner.run([]() -> int { throw std::invalid_argument("bad"); })));
        int sideEffect = 0;
        auto voidTask = [&]() -> QCoro::Task<bool> {
            co_await runner.run([&sideEffect]() { sideEffect = 7; });
            co_return true;
        };
        QVERIFY(await(voidTask()));
        QCOMPARE(sideEffect, 7);
    }

    void countingRunnerRunsInlineAndCounts()
    {
        CountingWorkerRunner runner;
        WorkerRunner &asBase = runner;
        QCOMPARE(await(asBase.run([]() { return 2; })), 2);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 await(asBase.run([]() -> int { throw std::runtime_error("x"); })));
        QCOMPARE(runner.runs(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWorkerRunner)
#include "tst_worker_runner.moc"
