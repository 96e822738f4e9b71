/*
 * Runs LanDiscoveryService on fake DNS-SD browsers and checks the server list it keeps through
 * announcements, losses, stops and restarts. Starting the service makes it take a browser from the
 * factory; the test then plays the network by calling resolved() and lost() on browsers.last().
 * Results are read in two ways: snapshot() shows a change at once, while serversChanged delivers
 * the list later through the event loop. Failures are planted in the factory's error fields before
 * the call that should meet them.
 */
#include "features/lan_discovery/data/lan_discovery_service.h"
#include "support/fake_dns_sd_browser.h"
#include "test_main/olvarin_test.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using Txt = QMap<QString, QString>;

namespace {

// Keeps the list's order, so a comparison also checks the position of each row.
QStringList ids(const QList<DiscoveredServer> &servers)
{
    QStringList result;
    for (const DiscoveredServer &server : servers)
        result << server.id();
    return result;
}

// QCoro::waitFor does not pass exceptions on: catch them inside a coroutine.
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    // Success gives an empty string and a DnsSdError gives its code and message, as in "lan_failed
    // Bad state". Other exception types are not caught here.
    try {
        co_await std::move(task);
    } catch (const DnsSdError &error) {
        co_return error.code() + QLatin1Char(' ') + error.message();
    }
    co_return QString();
}

QString errorOf(QCoro::Task<> task)
{
    return QCoro::waitFor(failureOf(std::move(task)));
}

} // namespace

// The service between the platform's DNS-SD browser and the scan: the list of servers it keeps.
class TestLanDiscoveryService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Six announcements leave four rows. "Renamed" has the same host and port as "First" and
    // replaces it at position 0, another port makes a new row, and the one without a host is
    // dropped. "srv.local." and "srv.local" count as two hosts, because the id keeps the trailing
    // dot.
    void announcementsBecomeRowsKeyedByHostAndPort()
    {
        FakeDnsSdBrowserFactory browsers;
        LanDiscoveryService service(browsers.factory());
        QCoro::waitFor(service.start());
        FakeDnsSdBrowser *browser = browsers.last();
        QCOMPARE(browser->serviceType(), QStringLiteral("_olvarin._tcp"));
        QVERIFY(browser->isRunning());

        browser->resolved("First", "srv.local.", 8080, {{"mode", "home"}});
        browser->resolved("Other", "nas.local", 8080);
        browser->resolved("Renamed", "srv.local.", 8080, {{"https", "1"}, {"version", "2.0"}});
        browser->resolved("Second port", "srv.local.", 8443);
        browser->resolved("Without dot", "srv.local", 8080);
        browser->resolved("No host", "", 9000);

        const QList<DiscoveredServer> servers = service.snapshot();
        QCOMPARE(ids(servers), (QStringList{"srv.local.:8080", "nas.local:8080", "srv.local.:8443", "srv.local:8080"}));
        const DiscoveredServer &first = servers.at(0);
        QCOMPARE(first.name, QStringLiteral("Renamed"));
        // The URL leaves out the trailing dot that the id keeps, and takes its scheme from the
        // newer announcement.
        QCOMPARE(first.url(), QStringLiteral("https://srv.local:8080"));
        QVERIFY(!first.mode); // the later announcement's TXT values replace the earlier ones
        QCOMPARE(first.version, QStringLiteral("2.0"));
        QCOMPARE(servers.at(3).url(), QStringLiteral("http://srv.local:8080"));
        QCOMPARE(servers.at(0), servers.at(0)); // equality by id alone
        QVERIFY((DiscoveredServer{"a", "h", 1, true} == DiscoveredServer{"b", "h", 1, false}));
        // Equal values must have equal hashes, or a QSet or QHash would hold the same server
        // twice.
        QCOMPARE(qHash(DiscoveredServer{"a", "h", 1}), qHash(DiscoveredServer{"b", "h", 1, true, "m"}));
    }

    // Only "1" and "true" in any letter case select https. Other text such as "yes", an empty
    // value or a missing key falls back to http.
    void httpsAttribute_data()
    {
        QTest::addColumn<Txt>("txt");
        QTest::addColumn<QString>("url");
        QTest::newRow("TRUE") << Txt{{"https", "TRUE"}} << "https://h:1";
        QTest::newRow("1") << Txt{{"https", "1"}} << "https://h:1";
        QTest::newRow("True") << Txt{{"https", "True"}} << "https://h:1";
        QTest::newRow("yes") << Txt{{"https", "yes"}} << "http://h:1";
        QTest::newRow("FALSE") << Txt{{"https", "FALSE"}} << "http://h:1";
        QTest::newRow("0") << Txt{{"https", "0"}} << "http://h:1";
        QTest::newRow("empty") << Txt{{"https", ""}} << "http://h:1";
        QTest::newRow("missing") << Txt{{"other", "1"}} << "http://h:1";
    }
    void httpsAttribute()
    {
        QFETCH(Txt, txt);
        QFETCH(QString, url);
        const auto server = LanDiscoveryService::parseResolved({"n", "_olvarin._tcp", "local", "h", 1, txt, true});
        QVERIFY(server);
        QCOMPARE(server->url(), url);
        // Attributes that were not announced stay unset instead of becoming empty strings.
        QVERIFY(!server->mode && !server->version);
    }

    void lostRemovesOnlyAKnownHostAndPort()
    {
        FakeDnsSdBrowserFactory browsers;
        LanDiscoveryService service(browsers.factory());
        QCoro::waitFor(service.start());
        FakeDnsSdBrowser *browser = browsers.last();
        browser->resolved("A", "a.local", 1);
        browser->resolved("B", "b.local", 2);
        // Without this, lists still pending from the two announcements would reach the spy and
        // spoil its counts.
        QTest::qWait(0); // deliver the lists of the announcements

        QSignalSpy lists(&service, &LanDiscoveryService::serversChanged);
        browser->lost("A"); // not resolved: nothing to go by
        browser->lost("C", "c.local", 3);
        QCOMPARE(ids(service.snapshot()), (QStringList{"a.local:1", "b.local:2"}));
        browser->lost("A", "a.local", 1);
        QCOMPARE(ids(service.snapshot()), QStringList{"b.local:2"});
        QCOMPARE(lists.count(), 0); // lists arrive after the change, through the event loop
        QVERIFY(lists.wait(1000));
        // One list for three calls: the two losses that matched no row caused no signal.
        QCOMPARE(lists.count(), 1);
        QCOMPARE(ids(lists.first().first().value<QList<DiscoveredServer>>()), QStringList{"b.local:2"});
    }

    void stopKeepsTheServersAndStartClearsThem()
    {
        FakeDnsSdBrowserFactory browsers;
        LanDiscoveryService service(browsers.factory());
        QCoro::waitFor(service.start());
        QCoro::waitFor(service.start()); // already running: the same browser goes on
        // A second start while running neither creates a browser nor clears the list; only a start
        // after a stop does.
        QCOMPARE(browsers.created(), 1);
        browsers.last()->resolved("A", "a.local", 1);

        QCoro::waitFor(service.stop());
        QVERIFY(!service.isRunning());
        QCOMPARE(browsers.last(), nullptr); // the stopped browser is released
        QCOMPARE(ids(service.snapshot()), QStringList{"a.local:1"});

        QSignalSpy lists(&service, &LanDiscoveryService::serversChanged);
        QCoro::waitFor(service.start());
        QCOMPARE(browsers.created(), 2);
        // The old servers outlive stop() and go at the next start, both from the snapshot at once
        // and through an empty list that is sent to listeners.
        QVERIFY(service.snapshot().isEmpty());
        QVERIFY(lists.wait(1000));
        QVERIFY(lists.first().first().value<QList<DiscoveredServer>>().isEmpty());
    }

    // Two separate error fields make the start fail in turn. After each failure the service must
    // count as not running, so that a later start can succeed on the same object.
    void failingBrowserStartIsPassedOn()
    {
        FakeDnsSdBrowserFactory browsers;
        browsers.readyError = DnsSdError(DnsSdError::Kind::DaemonMissing, "not running");
        LanDiscoveryService service(browsers.factory());
        QCOMPARE(errorOf(service.start()), QStringLiteral("lan_daemon_missing not running"));
        QVERIFY(!service.isRunning());

        // Cleared first, so that the second failure comes from startError alone.
        browsers.readyError.reset();
        browsers.startError = DnsSdError(DnsSdError::Kind::Failed, "Bad state");
        QCOMPARE(errorOf(service.start()), QStringLiteral("lan_failed Bad state"));
        QVERIFY(!service.isRunning());

        browsers.startError.reset();
        QCoro::waitFor(service.start());
        QVERIFY(service.isRunning());
    }

    void failingBrowserStopIsLoggedAndSwallowed()
    {
        FakeDnsSdBrowserFactory browsers;
        browsers.stopError = DnsSdError(DnsSdError::Kind::DaemonMissing, "daemon gone");
        LanDiscoveryService service(browsers.factory());
        QCoro::waitFor(service.start());
        browsers.last()->resolved("A", "a.local", 1);
        // The empty string means that stop() ended normally although the browser's stop failed.
        // The service still counts as stopped and keeps its list.
        QCOMPARE(errorOf(service.stop()), QString());
        QVERIFY(!service.isRunning());
        QCOMPARE(service.snapshot().size(), 1);
    }

    void disposeStopsForGood()
    {
        FakeDnsSdBrowserFactory browsers;
        LanDiscoveryService service(browsers.factory());
        QCoro::waitFor(service.start());
        QCoro::waitFor(service.dispose());
        QVERIFY(!service.isRunning());
        QSignalSpy lists(&service, &LanDiscoveryService::serversChanged);
        // After dispose() a start ends without an error but does nothing: no second browser is
        // created and no list is sent.
        QCoro::waitFor(service.start());
        QVERIFY(!service.isRunning());
        QCOMPARE(browsers.created(), 1);
        // Proving that no signal comes takes the full 100 ms.
        QVERIFY(!lists.wait(100));
    }
};

OLVARIN_TEST_GUILESS(TestLanDiscoveryService)
#include "tst_lan_discovery_service.moc"
