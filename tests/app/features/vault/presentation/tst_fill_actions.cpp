/*
 * Checks how credentials get from a vault item into another program: by a direct fill, by opening
 * a URI and filling afterwards, or by the sheet where the user copies them. FillEnv builds a
 * provider container whose outside services are fakes, and a window in which snack bars and
 * dialogs appear. A test first sets the outcome or the URI handlers, then runs an action. Actions
 * that wait for a window are started without being awaited; the test then moves the fake tracker
 * and clock, and awaits the task last. What counts is what reached the fakes and what the window
 * shows.
 */
#include "core/widgets/localization_scope.h"
#include "core/services/app_detection_service.h"
#include "core/services/platform_auto_fill_service.h"
#include "core/services/previous_application_tracker.h"
#include "core/services/uri_launcher_service.h"
#include "core/widgets/snack_bar.h"
#include "features/vault/presentation/fill/auto_fill_permission_dialog.h"
#include "features/vault/presentation/fill/fill_actions.h"
#include "features/vault/presentation/fill/quick_fill_sheet.h"
#include "platform/desktop/uri_opener.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/fake_auto_fill.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_previous_application_tracker.h"
#include "support/fake_uri_opener.h"
#include "support/fake_vault_store.h"
#include "support/stub_program_runner.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The id is fixed to "i1", which listQuickOpenDecryptsFirst needs to match item and shell. A
// missing user name or password is std::nullopt, which is not the same as an empty text: an empty
// one still counts as given after a launch.
VaultItem fillLogin(std::optional<QString> username, std::optional<QString> password, QStringList uris = {})
{
    VaultItem item;
    item.id = QStringLiteral("i1");
    item.name = QStringLiteral("Server");
    item.type = CipherType::Login;
    item.login = LoginDetails{username, password};
    item.login->uris = uris;
    return item;
}

// The fill actions over the real bridge and launcher, with the host's auto-fill, the desktop,
// the clock and the previous-application record played by the test.
struct FillEnv
{
    TestStorage storage;
    std::shared_ptr<AutoFillSlot> slot = std::make_shared<AutoFillSlot>();
    // The slot gets a plain pointer to this member, so a FillEnv must not be moved once it is
    // built.
    FakeAutoFill autoFill;
    std::shared_ptr<FakeUriOpener> opener = std::make_shared<FakeUriOpener>();
    std::shared_ptr<StubProgramRunner> runner = std::make_shared<StubProgramRunner>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePreviousApplicationTracker> tracker = std::make_shared<FakePreviousApplicationTracker>();
    std::shared_ptr<FakeVaultStore> store = std::make_shared<FakeVaultStore>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ProviderContainer> container;
    // Declared last and so destroyed first: the window and its dialogs go, then the container, and
    // then the fakes both have been using.
    std::unique_ptr<QWidget> root;

    FillEnv()
    {
        // The overrides have to be given when the container is made, so that each service an
        // action reads from it is the fake held here and a test can steer it.
        container = storage.container(
            {autoFillSlotProvider.overrideWithValue(slot), uriOpenerProvider.overrideWithValue(opener),
             programRunnerProvider.overrideWithValue(runner), clockProvider.overrideWithValue(clock),
             previousApplicationTrackerProvider.overrideWithValue(tracker), vaultStoreProvider.overrideWithValue(store),
             clipboardProvider.overrideWithValue(clipboard)});
        slot->install(&autoFill);
        root = std::make_unique<QWidget>();
        // Handed to root, which the texts are looked up from. The checks compare English texts, so
        // the language is fixed.
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(640, 480);
        // The window has to be visible: a fill after a launch is dropped once it is hidden, as
        // screenGoneDuringTheWaitGetsNothing shows.
        root->show();
    }

    // The user names of the fill requests.
    QStringList fills() const
    {
        // Listed in the order of the requests. A request without a user name gives an empty text,
        // so the length of the list is still the number of requests.
        QStringList found;
        for (const FillCredentials &credentials : autoFill.fills)
            found << credentials.username.value_or(QString());
        return found;
    }
    // Stricter than an empty fills(): asking the host for permission counts as a request too.
    bool noRequests() const { return autoFill.fills.isEmpty() && autoFill.permissionRequests == 0; }
    QString snack() const
    {
        // No snack bar gives an empty text, so a test checks for silence with isEmpty().
        auto *bar = root->findChild<SnackBar *>();
        return bar ? bar->text() : QString();
    }
    QuickFillSheet *sheet() const { return root->findChild<QuickFillSheet *>(); }
    AutoFillPermissionDialog *permissionDialog() const { return root->findChild<AutoFillPermissionDialog *>(); }
    // Returns when the task has ended. It suits actions that do not wait for the fake clock; a
    // task that does would need advance() first, so those tests start it themselves and await it
    // at the end.
    void run(QCoro::Task<> task) { awaitTask(std::move(task)); }
    QCoro::Task<> quickFill(VaultItem item) { return FillActions::quickFillAction(root.get(), *container, item); }
    QCoro::Task<> launch(QString uri, std::optional<LoginDetails> details)
    {
        return FillActions::launchAndFillAction(root.get(), *container, uri, details);
    }
};

// Finds the button by object name. If there is none, QVERIFY2 fails with that name as its message
// and leaves the helper before the null pointer is used.
void click(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
}

} // namespace

class TestFillActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickFillOutcome_data()
    {
        QTest::addColumn<FillOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("filled") << FillOutcome::Filled << "Credentials filled" << false;
        // Without a target the user gets advice and no sheet, since filling can still work after
        // switching to the other program.
        QTest::newRow("no target") << FillOutcome::NoTarget << "Switch to your app first, then come back to fill"
                                   << false;
        // These three failures look the same to the user: one message that points to copying, and
        // the sheet to copy from.
        QTest::newRow("focus lost") << FillOutcome::FocusLost << "Auto-fill failed — use copy instead" << true;
        QTest::newRow("no fields") << FillOutcome::NoFields << "Auto-fill failed — use copy instead" << true;
        QTest::newRow("busy") << FillOutcome::Busy << "Auto-fill failed — use copy instead" << true;
    }
    void quickFillOutcome()
    {
        QFETCH(FillOutcome, outcome);
        QFETCH(QString, message);
        QFETCH(bool, sheet);
        FillEnv env;
        // Set before the action runs, because the fake answers the request with it.
        env.autoFill.outcome = outcome;
        env.run(env.quickFill(fillLogin(QStringLiteral("bob"), QStringLiteral("pw"))));
        // One request whatever the outcome, so a failed fill is not tried again.
        QCOMPARE(env.fills(), QStringList{"bob"});
        QCOMPARE(env.snack(), message);
        QCOMPARE(env.sheet() != nullptr, sheet);
        QVERIFY(!env.permissionDialog());
        if (sheet)
            QCOMPARE(env.sheet()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
                     QStringLiteral("Quick fill"));
    }

    void quickFillWithoutLoginDoesNothing()
    {
        // An item that is not a login is turned away by both ways in: the action sends no request,
        // and the sheet is not made and comes back as null.
        FillEnv env;
        VaultItem note;
        note.type = CipherType::SecureNote;
        env.run(env.quickFill(note));
        QVERIFY(env.noRequests());
        QVERIFY(!FillActions::showQuickFillSheet(env.root.get(), *env.container, note));
    }

    // The permission dialog speaks of the desktop's accessibility bus; after a quick fill its
    // "use copy" opens the sheet, "turn on" asks the host, closing it otherwise does neither.
    void permissionDialogAfterQuickFill_data()
    {
        // The answer is the object name of the button to press. The empty one stands for closing
        // the dialog without a button.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("requests");
        QTest::newRow("use copy") << "useCopy" << true << 0;
        QTest::newRow("turn on") << "grant" << false << 1;
        QTest::newRow("closed") << "" << false << 0;
    }
    void permissionDialogAfterQuickFill()
    {
        QFETCH(QString, answer);
        QFETCH(bool, sheet);
        QFETCH(int, requests);
        FillEnv env;
        env.autoFill.outcome = FillOutcome::NoPermission;
        env.run(env.quickFill(fillLogin(QStringLiteral("bob"), QStringLiteral("pw"))));
        // The dialog is still open although the action has ended. A QPointer turns null when the
        // dialog is deleted, which is what the wait below looks for.
        QPointer<AutoFillPermissionDialog> dialog = env.permissionDialog();
        QVERIFY(dialog);
        QVERIFY(env.snack().isEmpty());
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("dialogText"))->text();
        QVERIFY(text.contains(QStringLiteral("accessibility bus")));
        QVERIFY(!text.contains(QStringLiteral("System Settings")));
        if (answer.isEmpty())
            dialog->reject();
        else
            click(dialog, answer.toLatin1().constData());
        QTRY_VERIFY(!dialog);
        // Needed for the cases that expect no sheet: the comparison below would pass at once,
        // before a sheet opened by a posted event had a chance to appear.
        QCoreApplication::processEvents();
        QTRY_COMPARE(env.sheet() != nullptr, sheet);
        QTRY_COMPARE(env.autoFill.permissionRequests, requests);
        QCOMPARE(env.fills().size(), 1); // not tried again
    }

    void sheetRows()
    {
        FillEnv env;
        QDialog *dialog = FillActions::showQuickFillSheet(env.root.get(), *env.container,
                                                          fillLogin(QStringLiteral("bob"), QStringLiteral("s3cret")));
        // The rows are found by name, one for each value of the login.
        auto *user = dialog->findChild<FillRow *>(QStringLiteral("usernameRow"));
        auto *pass = dialog->findChild<FillRow *>(QStringLiteral("passwordRow"));
        QVERIFY(user && pass);
        QCOMPARE(user->findChild<QLabel *>(QStringLiteral("fillValue"))->text(), QStringLiteral("bob"));
        QVERIFY(!user->findChild<QToolButton *>(QStringLiteral("toggle")));
        auto *value = pass->findChild<QLabel *>(QStringLiteral("fillValue"));
        // Twelve bullets for a password of six characters: the mask does not give away the length.
        QCOMPARE(value->text(), QString(12, QChar(0x2022)));
        auto *toggle = pass->findChild<QToolButton *>(QStringLiteral("toggle"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show"));
        toggle->click();
        // The same label is used for both states, so the pointer fetched before the click is still
        // good.
        QCOMPARE(value->text(), QStringLiteral("s3cret"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide"));
        // Set before the copy, because copying closes the sheet and the dialog is deleted
        // afterwards. Neither dialog nor pass may be used after that.
        QPointer<QDialog> guard(dialog);
        click(pass, "copy");
        QCOMPARE(env.clipboard->text(), QStringLiteral("s3cret"));
        QTRY_VERIFY(!guard);
        QVERIFY(env.snack().isEmpty());
    }

    void sheetWithOnlyOneOrNoValue()
    {
        FillEnv env;
        QDialog *one = FillActions::showQuickFillSheet(env.root.get(), *env.container,
                                                       fillLogin(QStringLiteral("bob"), QString()));
        // The password is present but is a null QString, and it gets no row. The row that is left
        // has no toggle, so it is not a masked one.
        QCOMPARE(one->findChildren<FillRow *>().size(), 1);
        QVERIFY(!one->findChild<QToolButton *>(QStringLiteral("toggle")));
        // Closed before the second sheet is asked for, so the two are not open together.
        one->close();
        QDialog *none = FillActions::showQuickFillSheet(env.root.get(), *env.container, fillLogin({}, {}));
        // With neither value the sheet still opens, without rows but with its close button.
        QVERIFY(none->findChildren<FillRow *>().isEmpty());
        QVERIFY(none->findChild<QPushButton *>(QStringLiteral("close")));
    }

    void launchFailures_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("message");
        // No handler is registered in any of these cases. The scheme picks the message: for
        // anydesk the program is reported as missing, for ssh the scheme as unsupported.
        QTest::newRow("anydesk not openable") << "anydesk://123"
                                              << "Application not installed";
        QTest::newRow("ssh not openable") << "ssh://bob@h"
                                          << "URL scheme not supported";
        // There is no scheme in this text at all, and it ends in the same message as an
        // unsupported one.
        QTest::newRow("not a URI") << "srv.example.com"
                                   << "URL scheme not supported";
    }
    void launchFailures()
    {
        QFETCH(QString, uri);
        QFETCH(QString, message);
        FillEnv env;
        env.run(env.launch(uri, fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login));
        QCOMPARE(env.snack(), message);
        // Credentials were given each time, so the empty list shows that a failed launch does not
        // go on to fill.
        QVERIFY(env.fills().isEmpty());
    }

    void launchErrorShowsItsMessage()
    {
        FillEnv env;
        // The handler lets the action get as far as opening the URI, where throwOnOpen makes the
        // fake fail. Without it the action would end earlier, with another message.
        env.opener->handlers.insert(QStringLiteral("https"), QStringLiteral("firefox.desktop"));
        env.opener->throwOnOpen = true;
        env.run(env.launch(QStringLiteral("https://example.com"), std::nullopt));
        // The opener's own words go to the log; the person reads the catalogue's.
        QCOMPARE(env.snack(), QStringLiteral("Error opening: Something went wrong. Please try again."));
    }

    void desktopThatCannotBeAskedEndsSilently()
    {
        FillEnv env;
        // Here the failure comes one step sooner than in launchErrorShowsItsMessage, when the
        // desktop is asked about the URI and not when it opens it.
        env.opener->throwOnAsk = true;
        env.run(
            env.launch(QStringLiteral("anydesk://1"), fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login));
        QVERIFY(env.snack().isEmpty());
        QVERIFY(env.noRequests() || env.fills().isEmpty());
    }

    void webUriOnlyLaunches()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("https"), QStringLiteral("firefox.desktop"));
        env.run(env.launch(QStringLiteral("https://example.com"),
                           fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login));
        QCOMPARE(env.opener->opened, QStringList{"https://example.com"});
        // The login has both values, yet nothing is filled: a web address is opened and that is
        // the end of it.
        QVERIFY(env.noRequests());
        QVERIFY(env.snack().isEmpty());
        // No timer is left running, so the action is not waiting for a window either.
        QCOMPARE(env.clock->activeTimers(), 0);
    }

    // Credentials go only to a window of the launched program, once it is the active one.
    void remoteControlFillsOnceItsWindowIsActive()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("anydesk"), QStringLiteral("anydesk.desktop"));
        // Recorded before the launch, so it must not be taken for the window of the program about
        // to start.
        env.tracker->activate(QStringLiteral("anydesk")); // an older AnyDesk window was in front before
        // The task runs up to its first wait as soon as it is called, so the URI is open by the
        // next line. It is not awaited yet, because it would wait for a clock that only this test
        // moves.
        QCoro::Task<> running = env.launch(QStringLiteral("anydesk://123"),
                                           fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login);
        QCOMPARE(env.opener->opened, QStringList{"anydesk://123"});
        env.clock->advance(2s);
        // Another program in front does not end the wait. Four seconds have passed after the next
        // step, and still nothing has been filled.
        env.tracker->activate(QStringLiteral("firefox"));
        env.clock->advance(2s);
        QVERIFY(env.fills().isEmpty());
        // The program is now given as a full path and with a second name in other case. It still
        // has to match the handler "anydesk.desktop".
        env.tracker->activate(QStringLiteral("/usr/bin/anydesk"), QStringLiteral("Anydesk"));
        // A quarter of a second is enough for the wait to notice the new window; the task can then
        // be awaited to its end.
        env.clock->advance(250ms);
        awaitTask(std::move(running));
        QCOMPARE(env.fills(), QStringList{"bob"});
        QCOMPARE(env.snack(), QStringLiteral("Credentials filled"));
    }

    void noActiveWindowInTimeOffersTheSheet()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("teamviewer"), QStringLiteral("com.teamviewer.TeamViewer.desktop"));
        QCoro::Task<> running = env.launch(QStringLiteral("teamviewer://control?device=1"),
                                           fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login);
        // One second short of the limit. The next step makes it 15 seconds in all, and the wait
        // gives up.
        env.clock->advance(14s);
        QVERIFY(!env.sheet());
        env.clock->advance(1s);
        awaitTask(std::move(running));
        // The credentials go nowhere by themselves after the timeout; the sheet leaves the copying
        // to the user.
        QVERIFY(env.sheet());
        QVERIFY(env.fills().isEmpty());
    }

    void remoteControlWithoutCredentialsOnlyLaunches()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("supremo"), QStringLiteral("supremo.desktop"));
        // Two ways of having nothing to fill: a login whose values are both missing, and no login
        // details at all. Both launch and start no wait for a window.
        env.run(env.launch(QStringLiteral("supremo://1"), fillLogin({}, {}).login));
        env.run(env.launch(QStringLiteral("supremo://1"), std::nullopt));
        QCOMPARE(env.opener->opened.size(), 2);
        QCOMPARE(env.clock->activeTimers(), 0);
        QVERIFY(env.snack().isEmpty());
        QVERIFY(!env.sheet());
    }

    // After a launch, failures of the fill stay silent; a missing permission shows the dialog,
    // whose "use copy" then only closes it.
    void fillAfterLaunchOutcome_data()
    {
        QTest::addColumn<FillOutcome>("outcome");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("no target") << FillOutcome::NoTarget << false;
        QTest::newRow("no fields") << FillOutcome::NoFields << false;
        QTest::newRow("closed") << FillOutcome::Closed << false;
        QTest::newRow("no permission") << FillOutcome::NoPermission << true;
    }
    void fillAfterLaunchOutcome()
    {
        QFETCH(FillOutcome, outcome);
        QFETCH(bool, dialog);
        FillEnv env;
        env.autoFill.outcome = outcome;
        env.opener->handlers.insert(QStringLiteral("anydesk"), QStringLiteral("anydesk.desktop"));
        // Both texts are null strings held in the optionals. This differs from the missing values
        // in remoteControlWithoutCredentialsOnlyLaunches, where no fill is tried.
        QCoro::Task<> running = env.launch(QStringLiteral("anydesk://1"), fillLogin(QString(), QString()).login);
        // Activated after the launch, so it counts as the program's window, unlike one recorded
        // before.
        env.tracker->activate(QStringLiteral("anydesk"));
        env.clock->advance(250ms);
        awaitTask(std::move(running));
        QCOMPARE(env.fills().size(), 1); // empty texts count as given
        QVERIFY(env.snack().isEmpty());
        QCOMPARE(env.permissionDialog() != nullptr, dialog);
        if (dialog) {
            QPointer<AutoFillPermissionDialog> shown = env.permissionDialog();
            // The same button opens the sheet after a quick fill. Here it must not, which the last
            // check confirms.
            click(shown, "useCopy");
            QTRY_VERIFY(!shown);
        }
        QVERIFY(!env.sheet());
    }

    void screenGoneDuringTheWaitGetsNothing()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("anydesk"), QStringLiteral("anydesk.desktop"));
        QCoro::Task<> running = env.launch(QStringLiteral("anydesk://1"),
                                           fillLogin(QStringLiteral("bob"), QStringLiteral("pw")).login);
        // Hidden after the launch and before the program's window comes up, so the action finds
        // its own screen gone when the wait ends.
        env.root->hide();
        env.tracker->activate(QStringLiteral("anydesk"));
        env.clock->advance(250ms);
        awaitTask(std::move(running));
        QVERIFY(env.fills().isEmpty());
        QVERIFY(!env.sheet());
    }

    // The first URI decides: a remote-control scheme launches and fills, any other fills at once.
    void fillRequestChoice()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("anydesk"), QStringLiteral("anydesk.desktop"));
        // The second URI is a remote-control one with a handler, but only the first is looked at.
        // So nothing is opened and the fill goes out at once.
        env.run(FillActions::fillRequest(
            env.root.get(), *env.container,
            fillLogin(QStringLiteral("bob"), QStringLiteral("pw"), {"https://a.example", "anydesk://1"})));
        QVERIFY(env.opener->opened.isEmpty());
        QCOMPARE(env.fills(), QStringList{"bob"});

        QCoro::Task<> running = FillActions::fillRequest(
            env.root.get(), *env.container,
            fillLogin(QStringLiteral("eve"), QStringLiteral("pw"), {" AnyDesk://7 ", "https://a"}));
        QCOMPARE(env.opener->opened, QStringList{"AnyDesk://7"});
        env.tracker->activate(QStringLiteral("anydesk"));
        env.clock->advance(250ms);
        awaitTask(std::move(running));
        // Both requests are in the list, in the order they were made, so the second did not go out
        // before its window was active.
        QCOMPARE(env.fills(), QStringList({"bob", "eve"}));
    }

    void listQuickOpenDecryptsFirst()
    {
        FillEnv env;
        env.opener->handlers.insert(QStringLiteral("https"), QStringLiteral("firefox.desktop"));
        // The list knows the item by this shell, which has a name and a first URI but no
        // credentials. The full item appended below has the same id, "i1".
        VaultItemShell shell = FakeVaultStore::shell(QStringLiteral("i1"), QStringLiteral("Server"));
        shell.firstUri = QStringLiteral("https://a.example");
        env.store->load({shell});
        env.store->items.append(fillLogin(QStringLiteral("bob"), QStringLiteral("pw"), {"https://a.example"}));
        // The last argument picks the action: true opens the item's URI, false fills its
        // credentials.
        env.run(FillActions::listQuickAction(env.root.get(), *env.container, QStringLiteral("i1"), true));
        QCOMPARE(env.opener->opened, QStringList{"https://a.example"});
        env.run(FillActions::listQuickAction(env.root.get(), *env.container, QStringLiteral("i1"), false));
        QCOMPARE(env.fills(), QStringList{"bob"});
        // An id the store does not know ends without a request, so the number of fills stays at 1.
        env.run(FillActions::listQuickAction(env.root.get(), *env.container, QStringLiteral("missing"), false));
        QCOMPARE(env.fills().size(), 1);
    }
};

OLVARIN_TEST(TestFillActions)
#include "tst_fill_actions.moc"
