/*
 * Checks the fake clock, whose timers and sleeping coroutines run as advance moves the time, and
 * one real sleep of the system clock. The fake clock makes exact times testable without waiting.
 */
#include "support/fake_clock.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fakeTimersFireInDueOrderDuringAdvance()
    {
        FakeClock clock;
        const QDateTime start = clock.now();
        QStringList fired;
        auto late = clock.startTimer(30s, [&] { fired << QString("late@%1").arg(start.secsTo(clock.now())); });
        auto early = clock.startTimer(10s, [&] { fired << QString("early@%1").arg(start.secsTo(clock.now())); });
        auto tick = clock.startTimer(
            15s, [&] { fired << QString("tick@%1").arg(start.secsTo(clock.now())); }, true);
        clock.advance(9s);
        QVERIFY(fired.isEmpty());
        // The clock goes from 9 to 34 s, yet each callback reads its own due time, not 34. The
        // repeating tick fires at 15 and 30 and is next due at 45; at 30 it comes after late,
        // which was started before it.
        clock.advance(25s);
        QCOMPARE(fired, QStringList({"early@10", "tick@15", "late@30", "tick@30"}));
        QCOMPARE(start.secsTo(clock.now()), 34);
        QVERIFY(!early->isActive());
        QVERIFY(tick->isActive());
    }

    void destroyedOrStoppedTimersDoNotFire()
    {
        FakeClock clock;
        int fired = 0;
        auto a = clock.startTimer(1s, [&] { ++fired; });
        auto b = clock.startTimer(1s, [&] { ++fired; });
        a.reset();
        b->stop();
        // A timer restarted from its own callback (an idle timer) is due again later.
        std::unique_ptr<ClockTimer> idle;
        // Each run replaces idle and so destroys the very timer whose callback is running. It
        // fires at 5 and 10 s; the one due at 15 is the single timer still active after 12 s.
        std::function<void()> restart = [&] {
            ++fired;
            idle = clock.startTimer(5s, restart);
        };
        idle = clock.startTimer(5s, restart);
        clock.advance(12s);
        QCOMPARE(fired, 2);
        QCOMPARE(clock.activeTimers(), 1);
    }

    void sleepResumesWhenTimeIsAdvanced()
    {
        FakeClock clock;
        bool woke = false;
        // The lambda is kept in a variable because the coroutine reaches its captures through the
        // closure, which must outlive it.
        auto sleeper = [&]() -> QCoro::Task<> {
            co_await clock.sleep(2s);
            woke = true;
        };
        auto task = sleeper();
        clock.advance(1999ms);
        QVERIFY(!woke);
        clock.advance(1ms);
        QVERIFY(woke);
    }

    void systemClockSleepsForReal()
    {
        SystemClock clock;
        QVERIFY(qAbs(clock.now().secsTo(QDateTime::currentDateTimeUtc())) < 2);
        bool woke = false;
        QElapsedTimer elapsed;
        elapsed.start();
        auto sleeper = [&]() -> QCoro::Task<> {
            co_await clock.sleep(50ms);
            woke = true;
        };
        auto task = sleeper();
        QTRY_VERIFY(woke);
        // Allows 5 ms less than the sleep for a timer that fires slightly early.
        QVERIFY(elapsed.elapsed() >= 45);
    }
};

OLVARIN_TEST_GUILESS(TestClock)
#include "tst_clock.moc"
