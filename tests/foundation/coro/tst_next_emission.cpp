#include "foundation/coro/next_emission.h"
#include "test_main/olvarin_test.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace next_emission_test {

class Sender : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void sent(int value);
};

} // namespace next_emission_test

using next_emission_test::Sender;

class TestNextEmission : public QObject
{
    Q_OBJECT

    struct Outcome
    {
        int resumptions = 0;
        std::optional<int> value;
    };

    static QCoro::Task<> waitFor(Sender *sender, std::chrono::milliseconds limit, Outcome *outcome)
    {
        NextEmission next(sender, &Sender::sent, limit);
        outcome->value = co_await next;
        ++outcome->resumptions;
    }

private Q_SLOTS:
    // Several emissions before the wait resumes: it resumes once, with the first value, and the
    // later emissions run into a finished wait without harm (ASan watches the memory).
    void resumesOnceWithTheFirstOfSeveralEmissions_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::newRow("no limit") << -1;
        QTest::newRow("with a limit") << 60000;
    }
    void resumesOnceWithTheFirstOfSeveralEmissions()
    {
        QFETCH(int, limitMs);
        Sender sender;
        Outcome outcome;
        auto task = waitFor(&sender, std::chrono::milliseconds(limitMs), &outcome);
        Q_EMIT sender.sent(1);
        Q_EMIT sender.sent(2);
        Q_EMIT sender.sent(3);
        QCOMPARE(outcome.resumptions, 0); // from the event loop, not inside the emission
        QTRY_COMPARE(outcome.resumptions, 1);
        QCOMPARE(outcome.value, std::optional<int>(1));
        Q_EMIT sender.sent(4);
        QCoreApplication::processEvents();
        QCOMPARE(outcome.resumptions, 1);
        QCOMPARE(outcome.value, std::optional<int>(1));
    }

    // The limit passes first: nothing is given, and a late emission changes nothing.
    void givesNothingWhenTheLimitPassesFirst()
    {
        Sender sender;
        Outcome outcome;
        auto task = waitFor(&sender, std::chrono::milliseconds(0), &outcome);
        QTRY_COMPARE(outcome.resumptions, 1);
        QCOMPARE(outcome.value, std::nullopt);
        Q_EMIT sender.sent(5);
        QCoreApplication::processEvents();
        QCOMPARE(outcome.resumptions, 1);
        QCOMPARE(outcome.value, std::nullopt);
    }
};

OLVARIN_TEST_GUILESS(TestNextEmission)
#include "tst_next_emission.moc"
