/*
 * Checks the states of a scan, from idle through scanning to done or error, and the eight-second
 * window that ends it. Time comes from a fake clock, so advance() runs the window's timer at once,
 * while server lists arrive through the real event loop and need QTRY_COMPARE or qWait(). scan()
 * and cancel() block until their coroutines have finished, and the state is then read afresh from
 * the container.
 */
#include "features/lan_discovery/domain/lan_discovery_notifier.h"
#include "support/fake_lan_discovery.h"
#include "test_main/olvarin_test.h"

#include <QCoroTask>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QStringList names(const QList<DiscoveredServer> &servers)
{
    QStringList result;
    for (const DiscoveredServer &server : servers)
        result << server.name;
    return result;
}

// A container with fake browsers and a fake clock.
struct Fixture : FakeLanDiscovery
{
    // The base class is built first and destroyed last, so the fake browsers and the clock exist
    // for the container's whole life.
    ProviderContainer container{overrides()};

    LanDiscoveryNotifier &notifier() { return container.read(lanDiscoveryProvider.notifier); }
    // Returns a copy, so a test has to call it again after each step to see a change.
    LanDiscoveryState state() { return container.read(lanDiscoveryProvider); }
    void scan() { QCoro::waitFor(notifier().scan()); }
    void cancel() { QCoro::waitFor(notifier().cancel()); }
};

} // namespace

// The scan window, stopping early and what a finished scan keeps.
class TestLanDiscoveryNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scanEndsAfterEightSeconds()
    {
        Fixture f;
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryIdle{}));
        f.scan();
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryScanning{}));
        f.browsers.last()->resolved("Home", "srv.local.", 8080);
        QTRY_COMPARE(names(std::get<LanDiscoveryScanning>(f.state()).servers), QStringList{"Home"});

        // 7999 ms is the last moment inside the window; one more makes the full 8000 and ends the
        // scan.
        f.clock->advance(7999ms);
        QVERIFY(std::holds_alternative<LanDiscoveryScanning>(f.state()));
        f.clock->advance(1ms);
        QVERIFY(std::holds_alternative<LanDiscoveryDone>(f.state()));
        QCOMPARE(names(std::get<LanDiscoveryDone>(f.state()).servers), QStringList{"Home"});
        QCOMPARE(f.browsers.created(), 1);
        QCOMPARE(f.browsers.last(), nullptr); // stopped and released
    }

    void emptyScanEndsDoneWithNoServers()
    {
        Fixture f;
        f.scan();
        f.clock->advance(8s);
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryDone{}));
    }

    // Shows that a stop takes its result from the service's snapshot and not from the last list
    // delivered; otherwise B would be missing.
    void stopAfterThreeSecondsKeepsWhatWasFound()
    {
        Fixture f;
        f.scan();
        FakeDnsSdBrowser *browser = f.browsers.last();
        browser->resolved("A", "a.local", 1);
        f.clock->advance(3s);
        browser->resolved("B", "b.local", 2);
        f.cancel(); // the list of B has not been delivered yet: the snapshot counts
        QCOMPARE(names(std::get<LanDiscoveryDone>(f.state()).servers), (QStringList{"A", "B"}));

        QTest::qWait(10); // lists that arrive now must not reopen the scan
        // 3 s + 10 s lies well past the original window, so a timer that survived the stop would
        // have fired by now.
        f.clock->advance(10s);
        QCOMPARE(names(std::get<LanDiscoveryDone>(f.state()).servers), (QStringList{"A", "B"}));
        QCOMPARE(f.clock->activeTimers(), 0);
    }

    // Cancelling without a scan gives an empty Done and does not stay idle.
    void cancelInAnyStateEndsDone()
    {
        Fixture f;
        f.cancel();
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryDone{}));
    }

    void failingStartIsAnErrorAndScanTriesAgain()
    {
        Fixture f;
        f.browsers.readyError = DnsSdError(DnsSdError::Kind::NoNetwork, "Network down");
        f.scan();
        // The state carries the error's code only; the message "Network down" is not part of it.
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryError{"lan_no_network"}));
        // No window may be left running after a failed start, or it would later turn the error
        // into Done.
        QCOMPARE(f.clock->activeTimers(), 0);

        f.browsers.readyError.reset();
        f.scan();
        QVERIFY(std::holds_alternative<LanDiscoveryScanning>(f.state()));
    }

    // The browser's stop fails when the window ends, yet the scan must finish with the server it
    // found.
    void failingStopStillEndsTheScan()
    {
        Fixture f;
        f.browsers.stopError = DnsSdError(DnsSdError::Kind::DaemonMissing, "daemon gone");
        f.scan();
        f.browsers.last()->resolved("A", "a.local", 1);
        f.clock->advance(8s);
        QCOMPARE(names(std::get<LanDiscoveryDone>(f.state()).servers), QStringList{"A"});
    }

    // The second scan at 5 s moves the end from 8 s to 13 s. At 10 s the scan is therefore still
    // running, and another 3 s finish it. The browser and its list are carried over.
    void newScanWhileBrowsingKeepsServersAndRestartsTheWindow()
    {
        Fixture f;
        f.scan();
        f.browsers.last()->resolved("A", "a.local", 1);
        f.clock->advance(5s);
        f.scan();
        QCOMPARE(f.browsers.created(), 1);
        QCOMPARE(names(std::get<LanDiscoveryScanning>(f.state()).servers), QStringList{"A"});
        f.clock->advance(5s);
        QVERIFY(std::holds_alternative<LanDiscoveryScanning>(f.state()));
        f.clock->advance(3s);
        QVERIFY(std::holds_alternative<LanDiscoveryDone>(f.state()));
    }

    void nextScanStartsFromAnEmptyList()
    {
        Fixture f;
        f.scan();
        f.browsers.last()->resolved("A", "a.local", 1);
        f.clock->advance(8s);
        f.scan();
        QCOMPARE(f.browsers.created(), 2);
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryScanning{}));
        // Gives a late list from the first scan the chance to arrive; it must not bring A back.
        QTest::qWait(10);
        QCOMPARE(f.state(), LanDiscoveryState(LanDiscoveryScanning{}));
    }

    void lostServerLeavesTheList()
    {
        Fixture f;
        f.scan();
        f.browsers.last()->resolved("A", "a.local", 1);
        f.browsers.last()->resolved("B", "b.local", 2);
        f.browsers.last()->lost("A", "a.local", 1);
        // Three changes are pending here, so the check polls until the state settles on B alone.
        QTRY_COMPARE(names(std::get<LanDiscoveryScanning>(f.state()).servers), QStringList{"B"});
    }
};

OLVARIN_TEST_GUILESS(TestLanDiscoveryNotifier)
#include "tst_lan_discovery_notifier.moc"
