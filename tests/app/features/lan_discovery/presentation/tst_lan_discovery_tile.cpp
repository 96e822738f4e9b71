/*
 * Drives a LAN discovery card through clicks on its own child widgets and checks the texts, server
 * rows and busy indicator it shows. A fixture joins the card to a provider container built from
 * the fake discovery overrides, so a test starts a scan with the button, hands results to the
 * latest fake browser and moves a fake clock to end the scan. Changes that come later are awaited
 * with the QTRY macros, and plain comparisons follow once the awaited state is there. URLs the
 * card reports are collected in the fixture's list.
 */
#include "core/widgets/localization_scope.h"
#include "features/lan_discovery/domain/lan_discovery_notifier.h"
#include "features/lan_discovery/presentation/lan_discovery_tile.h"
#include "support/fake_lan_discovery.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The base is constructed before the members, so overrides() can be called to build the container.
// Members are destroyed in reverse order: root goes before the container and deletes the tile, its
// child, while the container the tile was given still exists.
struct TileFixture : FakeLanDiscovery
{
    ProviderContainer container{overrides()};
    QWidget root;
    // Asks for English up front, because the tests compare whole English sentences.
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QStringList chosen;
    // The callback captures this, so the tile must not report a URL after the fixture is gone.
    LanDiscoveryTile *tile = new LanDiscoveryTile(
        container, [this](const QString &url) { chosen << url; }, &root);

    TileFixture()
    {
        root.resize(500, 400);
        // A child widget counts as visible only when its ancestors are shown. Without this call
        // busy() would stay false and visibleText() would return nothing.
        root.show();
    }

    QPushButton *button() { return tile->findChild<QPushButton *>("lanScanButton"); }
    QString emptyText() { return visibleText("lanEmptyText"); }
    QString errorText() { return visibleText("lanErrorText"); }
    bool busy() { return tile->findChild<QWidget *>("lanBusyIndicator")->isVisible(); }
    QList<QFrame *> rows() { return tile->findChildren<QFrame *>("lanServerRow"); }
    // A missing label and a hidden one both give an empty string, so comparing with QString()
    // means that the user sees no such text.
    QString visibleText(const char *name)
    {
        auto label = tile->findChild<QLabel *>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    static QStringList texts(QWidget *row, const char *name)
    {
        QStringList result;
        // A label's tool tip wins over its text when it has one. A row without such labels gives
        // an empty list.
        for (QLabel *label : row->findChildren<QLabel *>(name))
            result << (label->toolTip().isEmpty() ? label->text() : label->toolTip());
        return result;
    }
};

} // namespace

// What the card shows in each state, and its buttons.
class TestLanDiscoveryTile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idleScanningAndDone()
    {
        TileFixture f;
        QCOMPARE(f.button()->text(), QStringLiteral("Scan LAN"));
        QVERIFY(!f.busy());
        QCOMPARE(f.emptyText(),
                 QStringLiteral("No Olvarin servers detected. Make sure the server is on the same LAN."));
        QCOMPARE(f.errorText(), QString());

        f.button()->click();
        QTRY_VERIFY(f.busy());
        QCOMPARE(f.button()->text(), QStringLiteral("Stop"));
        QCOMPARE(f.emptyText(), QStringLiteral("Searching for servers on the local network…"));

        f.browsers.last()->resolved("Home vault", "srv.local.", 8080,
                                    {{"https", "TRUE"}, {"mode", "docker"}, {"version", "1.4"}});
        f.browsers.last()->resolved("Plain", "nas.local", 80);
        QTRY_COMPARE(f.rows().size(), 2);
        QCOMPARE(f.emptyText(), QString());
        QCOMPARE(TileFixture::texts(f.rows().at(0), "lanServerName"), QStringList{"Home vault"});
        QCOMPARE(TileFixture::texts(f.rows().at(0), "lanServerUrl"), QStringList{"https://srv.local:8080"});
        QCOMPARE(TileFixture::texts(f.rows().at(0), "lanServerTag"), (QStringList{"docker", "v1.4", "HTTPS"}));
        QCOMPARE(TileFixture::texts(f.rows().at(1), "lanServerTag"), QStringList{});

        // No real time is waited for: eight seconds on the fake clock end the scan, and the rows
        // found so far stay.
        f.clock->advance(8s);
        QTRY_VERIFY(!f.busy());
        QCOMPARE(f.button()->text(), QStringLiteral("Scan LAN"));
        QCOMPARE(f.rows().size(), 2);
    }

    void choosingAServerGivesItsUrl()
    {
        TileFixture f;
        f.button()->click();
        f.browsers.last()->resolved("Home", "srv.local.", 8080);
        QTRY_COMPARE(f.rows().size(), 1);
        f.rows().first()->findChild<QPushButton *>("lanUseButton")->click();
        // The button inside the row and the row itself both report the URL, so the list holds the
        // same address twice. Neither attribute was given here, hence plain http.
        QTest::mouseClick(f.rows().first(), Qt::LeftButton);
        QCOMPARE(f.chosen, (QStringList{"http://srv.local:8080", "http://srv.local:8080"}));
    }

    void stopKeepsTheRows()
    {
        TileFixture f;
        f.button()->click();
        f.browsers.last()->resolved("Home", "srv.local", 8080);
        QTRY_COMPARE(f.rows().size(), 1);
        // Three seconds is short of the eight that end a scan, so the next click reaches a running
        // scan and stops it.
        f.clock->advance(3s);
        f.button()->click();
        QTRY_VERIFY(!f.busy());
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(!f.browsers.last()); // the browser was stopped
    }

    // The service's own words go to the log; the card says, in the user's language, what to do.
    void errors_data()
    {
        using Kind = DnsSdError::Kind;
        // The kind travels as an int and is cast back to the enum in errors().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no session bus") << int(Kind::Unsupported) << "en"
                                        << "LAN discovery is not supported on this platform.";
        QTest::newRow("daemon not running") << int(Kind::DaemonMissing) << "en"
                                            << "The Avahi service (avahi-daemon) is not running, so no server can be "
                                               "searched for. Start it and scan again.";
        QTest::newRow("no network") << int(Kind::NoNetwork) << "en"
                                    << "There is no network to search. Connect to the local network and scan again.";
        QTest::newRow("timed out") << int(Kind::TimedOut) << "en"
                                   << "The search for servers got no answer in time. Scan again.";
        QTest::newRow("other") << int(Kind::Failed) << "en"
                               << "The search for servers failed. Scan again, or enter the server's address.";
        QTest::newRow("daemon not running, de")
            << int(Kind::DaemonMissing) << "de"
            << "Der Avahi-Dienst (avahi-daemon) läuft nicht, daher kann kein Server gesucht werden. Starten Sie ihn "
               "und suchen Sie erneut.";
    }
    void errors()
    {
        QFETCH(int, kind);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        TileFixture f;
        f.scope->setPreferredLocale(language);
        f.browsers.readyError = DnsSdError(DnsSdError::Kind(kind), "org.freedesktop.Avahi.Failure: Daemon busy");
        // The capture has to exist before the click that makes the scan fail.
        LogCapture log;
        f.button()->click();
        QTRY_COMPARE(f.errorText(), shown);
        QVERIFY(log.text().contains("Daemon busy"));
        QVERIFY(!f.busy());
        // The idle texts below are written in English only, so the German row checks just the
        // error.
        if (language == QLatin1String("en")) {
            QCOMPARE(f.emptyText(),
                     QStringLiteral("No Olvarin servers detected. Make sure the server is on the same LAN."));
            QCOMPARE(f.button()->text(), QStringLiteral("Scan LAN"));
        }

        f.browsers.readyError.reset(); // the card stays usable
        f.button()->click();
        QTRY_VERIFY(f.busy());
        QCOMPARE(f.errorText(), QString());
    }

    void anotherCardShowsTheLastScanWithoutScanning()
    {
        TileFixture f;
        f.button()->click();
        f.browsers.last()->resolved("Home", "srv.local", 8080);
        f.clock->advance(8s);
        QTRY_VERIFY(!f.busy());
        // The fixture's tile pointer dangles from here on, and so the helpers that go through it
        // can't be used. The second card is queried directly.
        delete f.tile;

        auto second = new LanDiscoveryTile(
            f.container, [](const QString &) {}, &f.root);
        // The row is compared without waiting: the new card must build it from the container's
        // state while it is constructed. The browser count of 1 is the first card's scan.
        QCOMPARE(second->findChildren<QFrame *>("lanServerRow").size(), 1);
        QCOMPARE(f.browsers.created(), 1);
    }
};

OLVARIN_TEST(TestLanDiscoveryTile)
#include "tst_lan_discovery_tile.moc"
