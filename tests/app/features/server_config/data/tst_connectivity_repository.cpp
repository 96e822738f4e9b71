/*
 * Runs ping() and testUrls() of the repository against servers on the loopback address, and
 * chooseActiveUrl() on results made by hand. A case sets a handler that answers, stalls or delays,
 * runs the coroutine to its end with QCoro::waitFor, and then compares both the result and the
 * list of paths the server was asked for. Elapsed time is part of several checks, because it is
 * what tells a refusal from a timeout and parallel probes from serial ones.
 */
#include "features/server_config/data/connectivity_repository.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using Probe = ConnectivityRepository::Probe;

namespace {

// The requested paths in the order the server recorded them. The tests compare the whole list, so
// a missing fallback, an extra request and a wrong order all fail.
QStringList paths(const TestHttpServer &server)
{
    QStringList result;
    for (const TestHttpRequest &request : server.requests())
        result << request.path;
    return result;
}

// A port on 127.0.0.1 that nothing listens on: connections are refused.
quint16 closedPort()
{
    // listen() without a port lets the system pick an unused one. The number has to be read before
    // close(), since a server that does not listen reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Probes against servers on 127.0.0.1: answers of any status, refusals and silent servers.
class TestConnectivityRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anyStatusOnTheFirstPathIsReachable_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void anyStatusOnTheFirstPathIsReachable()
    {
        QFETCH(int, status);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([status](const TestHttpRequest &) { return TestHttpResponse::empty(status); });

        ConnectivityRepository repository;
        const Probe probe = QCoro::waitFor(repository.ping(server.baseUrl()));
        QVERIFY(probe.reachable);
        QVERIFY(probe.latencyMs.has_value());
        // The upper bound is about one default receive timeout: the silent server below spends at
        // least 8500 ms on three of them. An answer must therefore have ended the wait.
        QVERIFY(*probe.latencyMs >= 0 && *probe.latencyMs < 3000);
        // One path in the list, also for 404 and 500: an error status is an answer, so the
        // fallback paths are not tried.
        QCOMPARE(paths(server), QStringList{"/api/health/ping"});
    }

    void refusedConnectionEndsTheProbeAtOnce()
    {
        ConnectivityRepository repository;
        QElapsedTimer clock;
        clock.start();
        const Probe probe = QCoro::waitFor(repository.ping(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
        QCOMPARE(probe, Probe{});
        // Less than a single receive timeout, so the refusal itself ended the probe and no path
        // was waited out.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void silentServerIsUnreachableAfterThreeReceiveTimeouts()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const TestHttpRequest &) {
            TestHttpResponse response;
            // The request still reaches the server and is recorded, as the path list below shows,
            // but the client gets no answer to it.
            response.stall = true;
            return response;
        });
        ConnectivityRepository repository;
        QElapsedTimer clock;
        clock.start();
        const Probe probe = QCoro::waitFor(repository.ping(server.baseUrl()));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(probe, Probe{});
        QCOMPARE(paths(server), (QStringList{"/api/health/ping", "/alive", "/"}));
        // Three waits of about 3 s make 9 s. Two would end near 6 s and four near 12 s, so the
        // window fits three timeouts with some room for a slow machine.
        QVERIFY2(elapsed >= 8500 && elapsed < 12000, qPrintable(QString::number(elapsed)));
    }

    void receiveTimeoutMovesOnToTheNextPath()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const TestHttpRequest &request) {
            TestHttpResponse response = TestHttpResponse::empty(200);
            // Only the first path stalls; the next one, "/alive", gets its 200 at once and ends
            // the probe.
            response.stall = request.path == "/api/health/ping";
            return response;
        });
        // A shorter receive timeout than the default, so that the one timeout in this case costs
        // half a second.
        ConnectivityRepository repository(std::chrono::milliseconds(500));
        const Probe probe = QCoro::waitFor(repository.ping(server.baseUrl()));
        QVERIFY(probe.reachable);
        // The latency is that of the path that answered. Counted from the start of the probe it
        // would include the 500 ms spent on the silent path and fail here.
        QVERIFY(*probe.latencyMs < 500);
        QCOMPARE(paths(server), (QStringList{"/api/health/ping", "/alive"}));
    }

    void trailingSlashAndSpaceOfTheUrl()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::empty(204); });
        ConnectivityRepository repository;
        // The blanks have to be gone before a path is joined to the text, or they would end up in
        // the middle of the URL.
        const Probe probe = QCoro::waitFor(repository.ping(server.baseUrl() + "/ \t"));
        QVERIFY(probe.reachable);
        // The doubled "/" of the joined text is merged by the network stack on the wire.
        QCOMPARE(paths(server), QStringList{"/api/health/ping"});
    }

    void rejectedCertificateIsUnreachable()
    {
        const TestCertificate cert = TestCertificate::generate();
        TestHttpServer server;
        QVERIFY(server.listenTls(cert.certificate, cert.key));
        server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::empty(200); });
        ConnectivityRepository repository;
        const Probe probe = QCoro::waitFor(repository.ping(server.baseUrl()));
        QCOMPARE(probe, Probe{});
        // The handshake fails before any HTTP is sent, so a server that would have answered 200
        // sees no request.
        QVERIFY(server.requests().isEmpty());
    }

    void testUrlsProbesBothAtOnce()
    {
        TestHttpServer slow;
        QVERIFY(slow.listen());
        slow.setHandler([](const TestHttpRequest &) {
            TestHttpResponse response = TestHttpResponse::empty(404);
            // Both servers wait 400 ms. One probe after the other would need at least 800 ms, and
            // together they need little more than 400, so the limit of 750 ms tells the two apart.
            response.delayMs = 400;
            return response;
        });
        TestHttpServer fast;
        QVERIFY(fast.listen());
        fast.setHandler([](const TestHttpRequest &) {
            TestHttpResponse response = TestHttpResponse::empty(200);
            response.delayMs = 400;
            return response;
        });
        ConnectivityRepository repository;
        QElapsedTimer clock;
        clock.start();
        const ConnectivityResult result = QCoro::waitFor(repository.testUrls(slow.baseUrl(), fast.baseUrl()));
        QVERIFY2(clock.elapsed() < 750, "the probes ran one after the other");
        QVERIFY(result.internalReachable && result.externalReachable);
        QVERIFY(*result.internalLatencyMs >= 400 && *result.externalLatencyMs >= 400);

        // A refusal on one side leaves that side without a latency and does not touch the result
        // of the other.
        const ConnectivityResult refused = QCoro::waitFor(
            repository.testUrls(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), fast.baseUrl()));
        QVERIFY(!refused.internalReachable);
        QVERIFY(!refused.internalLatencyMs);
        QVERIFY(refused.externalReachable);
    }

    void emptyUrlsSendNothing()
    {
        ConnectivityRepository repository;
        // The task is looked at before anything waits for it: being ready already means that it
        // ran to its end without suspending for the network.
        auto task = repository.testUrls(QString(), QString());
        QVERIFY2(task.isReady(), "an empty URL must not wait for any request");
        QCOMPARE(QCoro::waitFor(std::move(task)), ConnectivityResult{});
        QCOMPARE(ConnectivityResult{}.toString(),
                 QStringLiteral("ConnectivityResult(internalLatencyMs: null, externalLatencyMs: null, "
                                "internalReachable: false, externalReachable: false)"));
    }

    void activeUrlChoice_data()
    {
        QTest::addColumn<ConnectivityResult>("result");
        QTest::addColumn<QString>("expected");
        // Internal comes before external in both pairs: first the two latencies, then the two
        // reachable flags.
        const auto r = [](std::optional<int> in, std::optional<int> ex, bool inOk, bool exOk) {
            return ConnectivityResult{in, ex, inOk, exOk};
        };
        QTest::newRow("equal latencies: internal") << r(40, 40, true, true) << "http://in";
        QTest::newRow("internal slower by 1 ms") << r(41, 40, true, true) << "https://ex";
        QTest::newRow("internal faster") << r(5, 40, true, true) << "http://in";
        // The missing internal latency becomes 9999 and ties with the external 9999, and a tie
        // goes to the internal URL. In the next row 9999 is compared with 9000 and loses.
        QTest::newRow("missing latency counts as 9999") << r(std::nullopt, 9999, true, true) << "http://in";
        QTest::newRow("missing latency loses") << r(std::nullopt, 9000, true, true) << "https://ex";
        QTest::newRow("only external") << r(std::nullopt, 80, false, true) << "https://ex";
        QTest::newRow("only internal") << r(80, std::nullopt, true, false) << "http://in";
        QTest::newRow("neither") << r(std::nullopt, std::nullopt, false, false) << QString();
    }
    void activeUrlChoice()
    {
        QFETCH(ConnectivityResult, result);
        QFETCH(QString, expected);
        // No choice at all becomes an empty string here, which is how the "neither" row writes its
        // expectation.
        QCOMPARE(chooseActiveUrl(result, "http://in", "https://ex").value_or(QString()), expected);
    }
};

OLVARIN_TEST_GUILESS(TestConnectivityRepository)
#include "tst_connectivity_repository.moc"
