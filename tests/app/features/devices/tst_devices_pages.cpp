/*
 * Drives the devices page and the device-wiped page as real widgets over a fake server, and checks
 * what they show, offer and send. A test prepares the server's answers, opens the page through
 * PageFixture, which by default waits until loading has ended, and then finds widgets by their
 * object names. Clicks and dialog answers lead to requests, whose effects are polled with the QTRY
 * macros because they arrive through the event loop. The program also plays a second role: with a
 * certain environment variable set, main() runs a short child that closes the app, so that a test
 * can observe the exit status from outside.
 */
#include "devices_env.h"

#include "core/l10n/locale_format.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/devices/domain/devices_notifier.h"
#include "features/devices/domain/remote_wipe_service.h"
#include "features/devices/presentation/device_wiped_page.h"
#include "features/devices/presentation/devices_page.h"
#include "l10n/app_localizations.h"
#include "support/accessible_tree.h"
#include "support/dialog_driver.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Name of the environment variable that turns this program into the child. Only the environment
// handed to the child may contain it: were it set for the test run itself, main() would take the
// child's branch and run no tests.
const QByteArray kQuitChild = "OLVARIN_DEVICES_QUIT_CHILD";

// Joins the environment and the window the page lives in. As the base class is destroyed after the
// members, root and the widgets below it are deleted while the container they were built on still
// exists.
struct PageFixture : DevicesEnv
{
    // Must be declared before scope and host, whose initialisers take its address; members are
    // initialised in the order of their declaration.
    QWidget root;
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);
    DevicesPage *page = nullptr;

    explicit PageFixture(bool signedIn = true) : DevicesEnv(signedIn)
    {
        // A fixed size gives the width checks a known ground. There is no layout between root and
        // host, so host has to be sized on its own.
        root.resize(700, 900);
        host->resize(700, 900);
        root.show();
    }
    // With waitForList false it returns at once, for a test that wants to see the loading state
    // itself. A timeout in the QTRY macro leaves only this method: the failure is recorded, but
    // the calling test goes on.
    void open(bool waitForList = true)
    {
        page = DevicesPage::open(host, *container);
        // Not loading is also true before loading has begun, so the wait needs a sign that
        // something happened: a GET that reached the server, or an error. The error covers the
        // signed-out case, where no request is ever sent.
        if (waitForList)
            QTRY_VERIFY((server.count("GET", "/api/devices") > 0 || state().error) && !state().isLoading);
    }
    DevicesState state() { return container->read(devicesNotifierProvider); }
    // Gives null when no card carries the id, which the sign-out test uses to see a card
    // disappear. The search is repeated on each call, so no pointer is kept to a card that the
    // page may rebuild.
    QWidget *card(const QString &id)
    {
        for (QWidget *card : page->findChildren<QWidget *>("deviceCard")) {
            if (card->property("deviceId").toString() == id)
                return card;
        }
        return nullptr;
    }
    // Expects the card to exist. The names are sorted so that a comparison does not depend on the
    // order in which the buttons were created: cancelWipeButton comes before revokeButton wherever
    // they stand.
    QStringList buttonsOf(const QString &id)
    {
        QStringList names;
        for (QPushButton *button : card(id)->findChildren<QPushButton *>())
            names << button->objectName();
        names.sort();
        return names;
    }
    // Empty while no bar is shown, so it can be polled from before the message appears.
    QString snackText()
    {
        SnackBar *bar = root.findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }
};

// Works on its own copy of the record. With false the wipe is still pending, with true it has been
// carried out and acknowledged.
QJsonObject withWipe(QJsonObject record, bool acknowledged)
{
    record.insert("wipeRequestedAt", "2024-03-08T10:00:00Z");
    if (acknowledged)
        record.insert("wipeAcknowledgedAt", "2024-03-08T11:00:00Z");
    return record;
}

// Run as a child process: shows the device-wiped page and presses "Close the app". Returns only
// when the press did not end the process.
int runQuitChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestStorage store;
    ProviderContainer container(
        withFeatureWiring(std::vector<Override>{secureStorageProvider.overrideWithValue(store.storage)}));
    QWidget root;
    new LocalizationScope(&root, QStringLiteral("en"));
    auto *page = new DeviceWipedPage(container, &root);
    root.show();
    // The press is queued so that it happens inside app.exec(), with the window shown, as a user's
    // click would.
    QTimer::singleShot(0, page, [page] { page->findChild<QPushButton *>("quitButton")->click(); });
    app.exec();
    // Reached when the event loop ended but the process did not. The value only has to differ from
    // 0, which the parent test expects.
    return 3;
}

} // namespace

class DevicesPagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstOpeningWithASlowServerShowsOnlyASpinner()
    {
        PageFixture f;
        // The 400 ms delay keeps the first load open long enough to look at the page during it.
        // The route has to be in place before the page is opened.
        f.server.addRoute("GET", QStringLiteral("/api/devices"), [](const TestHttpRequest &) {
            TestHttpResponse answer = TestHttpResponse::json(200, R"({"data":[]})");
            answer.delayMs = 400;
            return answer;
        });
        f.open(false);
        QTRY_VERIFY(f.state().isLoading);
        // Before the first answer the page must not claim anything about the list, so the intro is
        // absent, and refresh is disabled while a load is running.
        QVERIFY(!f.page->findChild<QWidget *>("devicesIntro"));
        QVERIFY(!f.page->findChild<QWidget *>("refresh")->isEnabled());
        QTRY_VERIFY(!f.state().isLoading);
        QVERIFY(f.page->findChild<QWidget *>("devicesIntro"));
        QCOMPARE(f.page->findChild<QLabel *>("devicesEmpty")->text(), QStringLiteral("No devices registered."));
    }

    void failedRefreshOnAnEmptyListShowsTheErrorOnly()
    {
        PageFixture f;
        f.server.failNext("GET", "/api/devices", 500);
        f.open();
        QVERIFY(f.page->findChild<QWidget *>("devicesIntro"));
        QVERIFY(f.page->findChild<QLabel *>("devicesErrorText")->text().startsWith(QStringLiteral("Error: ")));
        // The label for an empty list exists but is hidden: after a failure the page does not know
        // that there are no devices. isVisibleTo() asks about the label within the page, whatever
        // the state of the window.
        QVERIFY(!f.page->findChild<QLabel *>("devicesEmpty")->isVisibleTo(f.page));
    }

    void signedOutShowsNotAuthenticated()
    {
        PageFixture f(false);
        f.open();
        QCOMPARE(f.page->findChild<QLabel *>("devicesErrorText")->text(),
                 QStringLiteral("Error: You are not signed in. Sign in and try again."));
        QCOMPARE(f.server.count("GET", "/api/devices"), 0);
    }

    void cardsOfferWhatTheDeviceAllows()
    {
        PageFixture f;
        // Four cases: the current device with a pending wipe, another device whose wipe was
        // acknowledged, another without a wipe, and the current device without one.
        f.server.setDevices({withWipe(deviceRecord("me", 10, true), false), withWipe(deviceRecord("old", 15), true),
                             deviceRecord("phone", 1), deviceRecord("here", 10, true)});
        f.open();
        // The current device can be neither signed out nor wiped from its own card, but a pending
        // wipe can still be cancelled there. Without one, as for "here", no button is left.
        QCOMPARE(f.buttonsOf("me"), QStringList{"cancelWipeButton"});
        // An acknowledged wipe is over, so the card offers the same as that of a device that never
        // had one, and shows no pending chip.
        QCOMPARE(f.buttonsOf("old"), (QStringList{"revokeButton", "wipeButton"}));
        QCOMPARE(f.buttonsOf("phone"), (QStringList{"revokeButton", "wipeButton"}));
        QCOMPARE(f.buttonsOf("here"), QStringList());

        QVERIFY(f.card("me")->findChild<QWidget *>("currentBadge"));
        QVERIFY(!f.card("phone")->findChild<QWidget *>("currentBadge"));
        QVERIFY(f.card("me")->findChild<QWidget *>("wipePendingChip"));
        QVERIFY(!f.card("old")->findChild<QWidget *>("wipePendingChip"));
        QCOMPARE(f.card("old")->findChild<QLabel *>("deviceKind")->text(), QStringLiteral("Edge extension"));
        // The expected text comes from the same formatter as the page's, so the check covers the
        // right instant and locale without fixing the format.
        const QString seen = LocaleFormat::dateTime(*lookupAppLocalizations(QStringLiteral("en")),
                                                    QDateTime(QDate(2024, 3, 7), QTime(9, 5), Qt::UTC));
        QCOMPARE(f.card("phone")->findChild<QWidget *>("lastSeenChip")->findChild<QLabel *>("chipText")->text(),
                 QStringLiteral("Seen: ") + seen);
        QCOMPARE(unnamedInteractiveElements(f.page), QStringList());
    }

    // A long name runs across the card before it wraps, beside the badge of the current device
    // too; it wrapped at 170 px in a 590 px card.
    void longNamesTakeTheCardsWidth()
    {
        PageFixture f;
        const QString name = QStringLiteral("Workstation in the basement office beside the colour printer");
        QJsonObject here = deviceRecord("here", 10, true);
        here.insert("name", name);
        QJsonObject phone = deviceRecord("phone", 1);
        phone.insert("name", name);
        f.server.setDevices({here, phone});
        f.open();
        for (const QString &id : {QStringLiteral("here"), QStringLiteral("phone")}) {
            QWidget *card = f.card(id);
            auto *label = card->findChild<QLabel *>("deviceName");
            // Polled because the layout settles only once events have run. Half the card is the
            // limit: in a card of 590 px the label must be wider than 295 px, so 170 px would
            // fail.
            QTRY_VERIFY2(label->width() > card->width() / 2,
                         qPrintable(QStringLiteral("%1: %2 of %3 px").arg(id).arg(label->width()).arg(card->width())));
        }
    }

    void aDeviceNamedAfterItsKindShowsTheKindInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fallback name, de") << "de"
                                           << "Linux desktop" << 10 << "Linux-Desktop";
        QTest::newRow("fallback name, fr") << "fr"
                                           << "Linux desktop" << 10 << "Ordinateur Linux";
        QTest::newRow("fallback name, en") << "en"
                                           << "Linux desktop" << 10 << "Linux desktop";
        QTest::newRow("host name") << "de"
                                   << "workstation" << 10 << "workstation";
        // The name is the label of type 10, but this device has type 8. Only a name equal to the
        // label of the device's own kind is translated, so this one stays as it was given.
        QTest::newRow("another kind's label") << "de"
                                              << "Linux desktop" << 8 << "Linux desktop";
    }
    void aDeviceNamedAfterItsKindShowsTheKindInTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, shown);
        PageFixture f;
        // The language is chosen before the page is opened, so the cards are built with it from
        // the start.
        f.scope->setPreferredLocale(language);
        QJsonObject record = deviceRecord("here", type, true);
        record.insert("name", name);
        f.server.setDevices({record});
        f.open();
        QTRY_VERIFY(f.card("here"));
        QCOMPARE(f.card("here")->findChild<QLabel *>("deviceName")->text(), shown);
    }

    void wipeAsksFirst()
    {
        PageFixture f;
        f.server.setDevices({deviceRecord("phone", 1)});
        f.open();

        // Escape is a no: nothing is sent.
        whenDialogShows(QStringLiteral("wipeDialog"), [](QDialog *dialog) { pressEscape(dialog); });
        f.card("phone")->findChild<QPushButton *>("wipeButton")->click();
        // The dialog must first be seen and then be gone. Waiting only for its absence could
        // succeed before it had opened, and the count of zero requests would then prove nothing.
        QTRY_VERIFY(f.page->findChild<QDialog *>("wipeDialog"));
        QTRY_VERIFY(!f.page->findChild<QDialog *>("wipeDialog")); // answered, and gone
        QCOMPARE(f.server.count("POST", "/api/devices/phone/wipe"), 0);

        whenDialogShows(QStringLiteral("wipeDialog"),
                        [](QDialog *dialog) { dialog->findChild<QPushButton *>("confirmButton")->click(); });
        f.card("phone")->findChild<QPushButton *>("wipeButton")->click();
        QTRY_COMPARE(f.snackText(), QStringLiteral("Wipe requested. It will run the next time the device connects."));
        // One request in total, so the round that ended with Escape sent none, not even late.
        QCOMPARE(f.server.count("POST", "/api/devices/phone/wipe"), 1);
        QTRY_COMPARE(f.buttonsOf("phone"), (QStringList{"cancelWipeButton", "revokeButton"}));

        // Cancelling a wipe asks no question: no dialog answer is prepared here, and the click
        // alone must lead to the message.
        f.card("phone")->findChild<QPushButton *>("cancelWipeButton")->click();
        QTRY_COMPARE(f.snackText(), QStringLiteral("Done."));
        QTRY_COMPARE(f.buttonsOf("phone"), (QStringList{"revokeButton", "wipeButton"}));
    }

    void signOutRemovesTheCardOrShowsTheFailure()
    {
        PageFixture f;
        f.server.setDevices({deviceRecord("a"), deviceRecord("b")});
        f.open();
        f.server.failNext("DELETE", "/api/devices/a", 500);
        whenDialogShows(QStringLiteral("revokeDialog"),
                        [](QDialog *dialog) { dialog->findChild<QPushButton *>("confirmButton")->click(); });
        f.card("a")->findChild<QPushButton *>("revokeButton")->click();
        QTRY_VERIFY(f.snackText().startsWith(QStringLiteral("Error: ")));
        // The server refused, so the device is still registered and its card has to stay. The
        // second try meets no prepared failure and removes only this card.
        QVERIFY(f.card("a"));

        whenDialogShows(QStringLiteral("revokeDialog"),
                        [](QDialog *dialog) { dialog->findChild<QPushButton *>("confirmButton")->click(); });
        f.card("a")->findChild<QPushButton *>("revokeButton")->click();
        QTRY_VERIFY(!f.card("a"));
        QVERIFY(f.card("b"));
    }

    void wipedPageSaysWhatTheErasureAchieved()
    {
        QTemporaryDir data;
        QTemporaryDir runtime;
        // The erasure deletes real files, so the data and runtime directories are redirected
        // before the environment is built. The temporary directories are declared first and thus
        // outlive it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        DevicesEnv env;
        QWidget root;
        new LocalizationScope(&root, QStringLiteral("en"));
        auto *page = new DeviceWipedPage(*env.container, &root);
        root.show();
        // Reads the label on each call, since its text changes with the outcome of the erasure.
        auto message = [page] { return page->findChild<QLabel *>("wipedMessage")->text(); };
        QPushButton *retry = page->findChild<QPushButton *>("retryWipeButton");

        // No erasure has run, or it failed: no claim that the data is gone, and a way to try again.
        QVERIFY(!message().contains(QStringLiteral("All local data has been removed")));
        QVERIFY(retry->isVisibleTo(page));
        // Makes the erasure fail at the key store, so that the button leads to Failed first and,
        // once the store works again, to Succeeded on the same page.
        env.store.keychain->setFailing(true);
        retry->click();
        QTRY_COMPARE(env.container->read(remoteWipeServiceProvider), RemoteWipeOutcome::Failed);
        QVERIFY(!message().contains(QStringLiteral("All local data has been removed")));

        env.store.keychain->setFailing(false);
        retry->click();
        QTRY_COMPARE(env.container->read(remoteWipeServiceProvider), RemoteWipeOutcome::Succeeded);
        QCOMPARE(message(), QStringLiteral("This device was marked for remote wipe. All local data has been removed: "
                                           "vault, credentials, preferences and temporary files."));
        QVERIFY(!retry->isVisibleTo(page));
        QCOMPARE(page->findChild<QPushButton *>("quitButton")->text(), QStringLiteral("Close the app"));
        QCOMPARE(unnamedInteractiveElements(page), QStringList());
    }

    void closeTheAppEndsTheProcessWithStatusZero()
    {
        QProcess child;
        // Starts from a copy of the parent's environment and adds to it, so the child still finds
        // what it needs to run. The offscreen platform lets it show a window without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitChild), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // Starts this same executable, where main() sees the variable and runs the child instead
        // of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(20000));
        // Checked before the code, because an exit code means something only after a normal exit
        // and not after a crash. A child that came back from its event loop would report 3 and
        // fail the next check.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // Decided before the QApplication below exists, since the child creates its own and a process
    // may have only one at a time.
    if (qEnvironmentVariableIsSet(kQuitChild.constData()))
        return runQuitChild(argc, argv);
    QApplication app(argc, argv);
    DevicesPagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devices_pages.moc"
#include "support/feature_wiring.h"
