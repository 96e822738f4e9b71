/*
 * Runs the whole setup page with the real connectivity probe and a real settings file, and
 * replaces only the keychain and the LAN browsers. A test first fills the store if it needs to,
 * then calls open(), which loads the configuration and builds the page, and afterwards works
 * through the page's fields and buttons. Probes and saves finish from the event loop, so results
 * are awaited with QTRY macros, while what must happen within the click itself is compared
 * directly.
 */
#include "core/config/server_config_notifier.h"
#include "core/widgets/localization_scope.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_config/presentation/server_setup_page.h"
#include "support/in_memory_keychain.h"
#include "support/fake_lan_discovery.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The address of a port that was free a moment ago: the system picks it, the number is read while
// the server still listens, and closing makes later connections fail with a refusal.
QString closedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

TestHttpResponse notFound(const TestHttpRequest &)
{
    // 404 is enough for the page to call a server reachable, so these servers need no real health
    // route.
    return TestHttpResponse::empty(404);
}

// A real settings store in a temporary directory, fake LAN browsers, the real probe.
struct Fixture : FakeLanDiscovery
{
    // Declared first and so removed last, after the store whose settings file lies in it.
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(
        dir.filePath(QStringLiteral("olvarin.ini")));
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(
        preferences, std::make_shared<InMemoryKeychain>());
    // The base class with the fake browsers is complete before any member, so its overrides() can
    // be used here. storage has to be declared above, since it is passed on in the same
    // expression.
    ProviderContainer container{withStorage(overrides(), storage)};
    QWidget root;
    ServerSetupPage *page = nullptr;

    static std::vector<Override> withStorage(std::vector<Override> list, std::shared_ptr<SecureStorageService> s)
    {
        list.push_back(secureStorageProvider.overrideWithValue(std::move(s)));
        return list;
    }

    // Kept apart from construction so that a test can save settings or set an active URL before
    // the page first looks at them.
    void open()
    {
        // The page takes its field texts from the configuration, which therefore has to be loaded
        // before the page is built.
        QCoro::waitFor(container.future(serverConfigProvider));
        new LocalizationScope(&root, QStringLiteral("en"));
        page = new ServerSetupPage(container, &root);
        root.resize(600, 900);
        root.show();
    }

    ServerConfig config() { return container.read(serverConfigProvider).value(); }
    QLineEdit *internalField() { return page->findChild<QLineEdit *>("internalUrlField"); }
    QLineEdit *externalField() { return page->findChild<QLineEdit *>("externalUrlField"); }
    QPlainTextEdit *pinField() { return page->findChild<QPlainTextEdit *>("pinField"); }
    QPushButton *testButton() { return page->findChild<QPushButton *>("testButton"); }
    QPushButton *saveButton() { return page->findChild<QPushButton *>("saveButton"); }
    QString shown(const char *name)
    {
        // A hidden label counts as no text, so the tests can check in one comparison that a
        // message or a chip is not on screen.
        auto label = page->findChild<QLabel *>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    // The panel is a child of the page from the start and is only hidden, so the lookup works
    // before the first test has run.
    bool panelShown() { return page->findChild<QWidget *>("connectivityPanel")->isVisible(); }
};

} // namespace

// The server setup page with the real probe against servers on 127.0.0.1.
class TestServerSetupPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bothFieldsEmpty()
    {
        Fixture f;
        f.open();
        QVERIFY(!f.panelShown());
        f.testButton()->click();
        // A test without any address still ends in a result, and the panel then says that no
        // server can be reached.
        QTRY_VERIFY(f.panelShown());
        // No chip for an address nobody gave.
        QCOMPARE(f.shown("internalBadgeText"), QString());
        QCOMPARE(f.shown("externalBadgeText"), QString());
        QCOMPARE(f.shown("recommendation"), QStringLiteral("No server reachable"));
        QVERIFY(!f.config().activeUrl());

        // Saving two empty fields is allowed: the save runs through and leaves a configuration
        // without an address.
        f.saveButton()->click();
        QTRY_VERIFY(f.saveButton()->isEnabled());
        QVERIFY(!f.config().hasAnyUrl());
    }

    void fasterReachableUrlBecomesActive()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(notFound);
        Fixture f;
        f.open();
        f.internalField()->setText(server.baseUrl());
        f.externalField()->setText(closedUrl());
        f.testButton()->click();
        // Compared without waiting: the new label and the disabled button have to be in place when
        // click() returns, before the probe gets an answer.
        QCOMPARE(f.testButton()->text(), QStringLiteral("Testing…"));
        QVERIFY(!f.testButton()->isEnabled());
        QVERIFY(!f.panelShown());

        QTRY_VERIFY(f.panelShown());
        QVERIFY(f.testButton()->isEnabled());
        QCOMPARE(f.testButton()->text(), QStringLiteral("Check connectivity"));
        // The measured time differs from run to run, so only the form of the text is checked.
        QVERIFY(QRegularExpression("^Internal: \\d+ms$").match(f.shown("internalBadgeText")).hasMatch());
        QCOMPARE(f.shown("externalBadgeText"), QStringLiteral("External: N/A"));
        QCOMPARE(f.shown("recommendation"), "Recommended URL: " + server.baseUrl());
        QCOMPARE(f.config().activeUrl(), server.baseUrl());
        QCOMPARE(server.requests().size(), 1);            // 404 is an answer: "/alive" is not tried
        QCOMPARE(f.config().internalUrl(), std::nullopt); // a test stores nothing
    }

    void onlyExternalReachable()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(notFound);
        Fixture f;
        f.open();
        // The mirror image of the case before: the internal address refuses, so its place in front
        // must not win over an external one that answers.
        f.internalField()->setText(closedUrl());
        f.externalField()->setText(server.baseUrl());
        f.testButton()->click();
        QTRY_VERIFY(f.panelShown());
        QCOMPARE(f.shown("internalBadgeText"), QStringLiteral("Internal: N/A"));
        QCOMPARE(f.shown("recommendation"), "Recommended URL: " + server.baseUrl());
        QCOMPARE(f.config().activeUrl(), server.baseUrl());
    }

    void invalidFieldsStopTestAndSave()
    {
        Fixture f;
        f.open();
        f.internalField()->setText("192.168.1.10:8080");
        // 62 digits and one more make 63, one short of a full pin.
        f.pinField()->setPlainText(QStringLiteral("AB").repeated(31) + "A");
        f.testButton()->click();
        QCOMPARE(f.shown("internalUrlError"), QStringLiteral("Invalid URL"));
        QCOMPARE(f.shown("externalUrlError"), QString());
        QCOMPARE(f.shown("pinError"),
                 QStringLiteral("Enter a valid SHA-256 fingerprint (64 hex chars) or leave empty"));
        QVERIFY(f.testButton()->isEnabled());
        QVERIFY(!f.panelShown());

        f.internalField()->setText("http://192.168.1.10:8080"); // messages stay until the next validation
        QCOMPARE(f.shown("internalUrlError"), QStringLiteral("Invalid URL"));
        // Saving validates again. The message of the corrected address goes, and the pin, still
        // wrong, keeps the save from starting.
        f.saveButton()->click();
        QCOMPARE(f.shown("internalUrlError"), QString());
        QVERIFY(!f.shown("pinError").isEmpty());
        // Leaves time for a save that should not have started to show itself in the configuration.
        QTest::qWait(20);
        QVERIFY(!f.config().hasAnyUrl());
    }

    void saveStoresFieldsAndClearsTheActiveUrl()
    {
        Fixture f;
        QCoro::waitFor(f.storage->savePinnedCertSha256(QStringLiteral("ab").repeated(32)));
        // The configuration is loaded here already because the notifier sets the active URL on it.
        // open() waits for the same provider and finds it loaded, so the value is still there when
        // the page saves.
        QCoro::waitFor(f.container.future(serverConfigProvider));
        f.container.read(serverConfigProvider.notifier).setActiveUrl("http://old");
        f.open();
        QCOMPARE(f.pinField()->toPlainText(), QStringLiteral("ab").repeated(32));

        const QString pin = QStringList(32, QStringLiteral("AB")).join(':');
        f.internalField()->setText("http://10.0.0.2:8080");
        f.externalField()->setText("");
        // The blanks around the pin are trimmed, while its colons stay and are stored.
        f.pinField()->setPlainText(" " + pin + " ");
        f.saveButton()->click();
        // Only the first comparison waits. The ones after it rely on the configuration changing as
        // one value, with both addresses, the pin and the active URL together.
        QTRY_COMPARE(f.config().internalUrl(), QStringLiteral("http://10.0.0.2:8080"));
        QCOMPARE(f.config().externalUrl(), std::nullopt);
        QCOMPARE(f.config().pinnedCertSha256(), pin);
        QCOMPARE(f.config().activeUrl(), std::nullopt);
        // Read from the storage service itself, to show that the address went further than the
        // loaded configuration.
        QCOMPARE(QCoro::waitFor(f.storage->getInternalUrl()), QStringLiteral("http://10.0.0.2:8080"));

        f.pinField()->clear(); // an emptied pin field removes the stored pin
        f.saveButton()->click();
        QTRY_COMPARE(f.config().pinnedCertSha256(), std::nullopt);
        QCOMPARE(QCoro::waitFor(f.storage->getPinnedCertSha256()), std::nullopt);
    }

    void configuredUrlIsTestedOnOpening()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(notFound);
        Fixture f;
        // The first argument is the internal address and the second the external one, as the two
        // fields show below.
        QCoro::waitFor(f.storage->saveServerConfig(QString(), server.baseUrl()));
        f.open();
        QCOMPARE(f.internalField()->text(), QString());
        QCOMPARE(f.externalField()->text(), server.baseUrl());
        // Nobody clicked: with an address already configured the page starts the test by itself,
        // and the single request below shows that it does so once.
        QTRY_VERIFY(f.panelShown());
        QCOMPARE(f.config().activeUrl(), server.baseUrl());
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(QRegularExpression("^External: \\d+ms$").match(f.shown("externalBadgeText")).hasMatch());
        QCOMPARE(f.shown("internalBadgeText"), QString()); // no address given, no chip
    }

    void choosingALanServerFillsOnlyTheInternalField()
    {
        Fixture f;
        f.open();
        f.internalField()->setText("http://typed");
        f.externalField()->setText("https://vault.example.com");
        f.pinField()->setPlainText("AA");
        f.page->findChild<QPushButton *>("lanScanButton")->click();
        QTRY_VERIFY(f.browsers.last());
        // The announced host ends in a dot and carries the entry https=1. The resulting URL drops
        // the dot, takes https as its scheme and appends port 8080.
        f.browsers.last()->resolved("Home", "srv.local.", 8080, {{"https", "1"}});
        QTRY_VERIFY(f.page->findChild<QPushButton *>("lanUseButton"));
        f.page->findChild<QPushButton *>("lanUseButton")->click();
        QCOMPARE(f.internalField()->text(), QStringLiteral("https://srv.local:8080"));
        QCOMPARE(f.externalField()->text(), QStringLiteral("https://vault.example.com"));
        // "AA" is no valid pin. It stays as typed, because choosing a server neither validates nor
        // changes the other fields.
        QCOMPARE(f.pinField()->toPlainText(), QStringLiteral("AA"));
        // Choosing only fills in text: no test is started and nothing is saved until the user asks
        // for it.
        QVERIFY(!f.panelShown());
        QVERIFY(!f.config().hasAnyUrl());
    }
};

OLVARIN_TEST(TestServerSetupPage)
#include "tst_server_setup_page.moc"
