#include "features/password_health/data/breach_range_client.h"

#include "core/network/http_exception.h"
#include "support/await_task.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

// A range API that answers with far more than a range answer: the look-up is refused once the
// cap is passed, and the answer is never read to its end.
class TestBreachRangeClient : public QObject
{
    Q_OBJECT

    static constexpr qint64 kFlood = qint64(256) << 20;

private Q_SLOTS:
    void anOversizedAnswerIsRefusedEarly()
    {
        TestHttpServer range;
        QVERIFY(range.listen());
        range.setHandler([](const TestHttpRequest &) {
            TestHttpResponse answer;
            answer.floodBytes = kFlood;
            return answer;
        });
        BreachRangeClient client(range.baseUrl());

        std::optional<HttpException> failure;
        try {
            awaitTask(client.isCompromised(QStringLiteral("password")));
        } catch (const HttpException &e) {
            failure = e;
        }
        QVERIFY(failure);
        QCOMPARE(failure->kind(), HttpException::Kind::ResponseTooLarge);
        QVERIFY(failure->body().isEmpty());
        // What went out before the client hung up: the cap and what the sockets buffer, not the
        // whole answer.
        QVERIFY2(range.floodedBytes() < kFlood / 4, qPrintable(QString::number(range.floodedBytes())));

        // In a whole check it counts as a failed look-up, never as a finding.
        const BreachFindings findings = awaitTask(client.check({QStringLiteral("password")}));
        QCOMPARE(findings.failedLookups, 1);
        QVERIFY(findings.compromised.isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestBreachRangeClient)
#include "tst_breach_range_client.moc"
