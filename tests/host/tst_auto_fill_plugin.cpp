// The host's sources belong to the executable alone; the test compiles them in.
#include "host/auto_fill_plugin.cpp"

#include "platform/autofill/auto_fill_service.h"
#include "support/await_task.h"
#include "support/fake_auto_fill_desktop.h"
#include "support/fill_outcome_text.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// The three places have the same size and are stacked without overlapping, at y 10, 50 and 90, so
// a click on one field cannot land on another.
const QRect userPlace(10, 10, 200, 30);
const QRect passwordPlace(10, 50, 200, 30);
const QRect otherPlace(10, 90, 200, 30);
// The pid also shows up in the executable name that answersTheOtherMethods() expects, "app77", so
// the two have to change together.
constexpr qint64 kTargetPid = 77;
constexpr quint64 kTargetWindow = 0x400001;

// std::nullopt stands for a value that was not supplied. An empty user name is treated the same
// way by the service: the "nothing to type" row passes "" with no password and expects noFields.
FillCredentials credentials(std::optional<QString> username, std::optional<QString> password)
{
    return FillCredentials{std::move(username), std::move(password)};
}

} // namespace

// Drives the real plug-in and its service against a fake desktop. Time is the fake clock's, so a
// fill moves on when a test advances that clock, and the checks read the fakes' logs and the text
// left in the fields.
class TestAutoFillPlugin : public QObject
{
    Q_OBJECT

private:
    // Declared before the plug-in that is built from its parts, so that by member order too the
    // desktop is destroyed after it.
    std::unique_ptr<FakeAutoFillDesktop> m_desktop;
    std::unique_ptr<AutoFillPlugin> m_plugin;
    // Shared with the plug-in, which puts its service here in setup(). The test keeps its own
    // reference to see the slot empty once the plug-in is gone.
    std::shared_ptr<AutoFillSlot> m_slot;

    // Starts a fill whose outcome lands in `out`; the test keeps the service and `out` alive until
    // the fill has ended, hence the references.
    static QCoro::Task<> fillInto(AutoFillService &service, FillCredentials credentials,
                                  std::optional<FillOutcome> &out)
    {
        auto filling = service.fill(std::move(credentials));
        // `out` stays empty until the fill has ended, so callers can use it to tell a running fill
        // from a finished one.
        out = co_await filling;
    }

    // Runs a fill to its end, moving the fake clock; its time on that clock is kept.
    QString fill(FillCredentials credentials, qint64 *elapsedMs = nullptr)
    {
        std::optional<FillOutcome> reply;
        auto task = fillInto(m_plugin->service(), std::move(credentials), reply);
        const QDateTime start = m_desktop->clock->now();
        // At most 2000 steps of 5 ms, that is 10 seconds on the fake clock. A fill that never ends
        // therefore gives "<no reply>" and a failed comparison instead of a hanging test.
        for (int step = 0; !reply && step < 2000; ++step) {
            // Pending events run first, and the clock moves only if they have not ended the fill
            // already. Otherwise the measured time would contain a step the fill did not need.
            QCoreApplication::processEvents();
            if (!reply)
                m_desktop->clock->advance(std::chrono::milliseconds(5));
        }
        if (elapsedMs)
            *elapsedMs = start.msecsTo(m_desktop->clock->now());
        return reply ? fillOutcomeText(*reply) : QStringLiteral("<no reply>");
    }

    // The target application with a window built by `build`, made active by the user and then
    // left for Olvarin's window.
    FakeElementPtr target(const std::function<void(FakeElement &window)> &build)
    {
        // The tree is built before the application is added, so it is complete by the time the
        // window becomes active.
        FakeElementPtr window = fakeWindow();
        build(*window);
        const WindowOwner owner = m_desktop->addApplication(kTargetPid, kTargetWindow, window);
        m_desktop->windows->activateByUser(owner);
        // This second activation carries the host's own pid. The service must not take it for the
        // target: previousApplication() still has to report pid 77 afterwards.
        m_desktop->windows->activateByUser(WindowOwner{0x500001, FakeAutoFillDesktop::kOwnPid, "Olvarin", "Olvarin"});
        return window;
    }

    // Returns the new element so that a caller can go on to set its flags, as the refusesFocus
    // case does.
    static FakeElementPtr field(FakeElement &parent, const QString &name, AccessibleKind kind, QRect place)
    {
        return parent.add(fakeElement(name, kind, place));
    }

    // The fields sit one level down, inside the form, with the user name first. Tests reach them
    // by position, as kids.front()->kids.front() and kids.front()->kids.back(), so a change of
    // order or depth breaks those.
    static void loginForm(FakeElement &window)
    {
        FakeElementPtr form = window.add(fakeElement("form", AccessibleKind::Other));
        field(*form, "user", AccessibleKind::TextField, userPlace);
        field(*form, "pass", AccessibleKind::PasswordField, passwordPlace);
    }

    // Gives "<missing>" when no element has the name, which keeps an absent field apart from an
    // empty one. The walk does not stop at a match, so of several elements with one name the last
    // visited counts.
    static QString textOf(const FakeElementPtr &window, const QString &name)
    {
        QString text = QStringLiteral("<missing>");
        window->walk([&](FakeElement &e) {
            if (e.name == name)
                text = e.text;
        });
        return text;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so logs, clock and
    // activations start afresh and rows cannot influence one another.
    void init()
    {
        m_desktop = std::make_unique<FakeAutoFillDesktop>();
        m_plugin = std::make_unique<AutoFillPlugin>(m_desktop->parts());
        m_slot = std::make_shared<AutoFillSlot>();
        m_plugin->setup(m_slot);
    }

    void cleanup()
    {
        // The reverse of init(): the plug-in goes while the desktop it was built from still
        // exists.
        m_plugin.reset();
        m_desktop.reset();
    }

    void answersBeforeAnyOtherApplication()
    {
        // The host's own window is the only one activated so far, so there is no application to
        // fill. The request has to end before the accessibility tree is searched, hence zero
        // lookups.
        m_desktop->windows->activateByUser(WindowOwner{0x500001, FakeAutoFillDesktop::kOwnPid, "Olvarin", "Olvarin"});
        QCOMPARE(fill(credentials("ann", "pw")), QStringLiteral("noTarget"));
        QCOMPARE(m_desktop->accessibility->windowLookups, 0);
        QVERIFY(!m_plugin->service().previousApplication());
    }

    // Every way a request ends without typing, and what it then answers.
    void refusesWithTheRightCode_data()
    {
        QTest::addColumn<FillCredentials>("arguments");
        QTest::addColumn<bool>("display");
        // The status travels as an int and is cast back to AccessibilityStatus in the test
        // function.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tree"); // "form", "text only", "none"
        QTest::addColumn<QString>("reply");

        const FillCredentials both = credentials("ann", "pw");
        const FillCredentials nothing = credentials("", std::nullopt);
        const int ready = int(AccessibilityStatus::Ready);
        QTest::newRow("Wayland without XWayland") << both << false << ready << "form"
                                                  << "noPermission";
        QTest::newRow("no accessibility bus") << both << true << int(AccessibilityStatus::NoBus) << "form"
                                              << "noPermission";
        QTest::newRow("accessibility off") << both << true << int(AccessibilityStatus::Disabled) << "form"
                                           << "noPermission";
        // Both reasons to refuse apply here. The expected reply fixes their order: permission is
        // checked before the credentials are looked at.
        QTest::newRow("off, even with nothing to type")
            << nothing << true << int(AccessibilityStatus::Disabled) << "form"
            << "noPermission";
        QTest::newRow("nothing to type") << nothing << true << ready << "form"
                                         << "noFields";
        QTest::newRow("no fields") << both << true << ready << "none"
                                   << "noFields";
        // The window does have a field, but of the wrong kind. The password must not fall back to
        // the text field.
        QTest::newRow("a password for a window without a password field")
            << credentials(std::nullopt, "pw") << true << ready << "text only"
            << "noFields";
    }

    void refusesWithTheRightCode()
    {
        QFETCH(FillCredentials, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, tree);
        QFETCH(QString, reply);
        // Set first: a session without a display records no application at all.
        m_desktop->windows->available = display;
        // "none" matches neither branch and leaves the window without children.
        const FakeElementPtr window = target([&](FakeElement &w) {
            if (tree == QLatin1String("form"))
                loginForm(w);
            else if (tree == QLatin1String("text only"))
                field(w, "user", AccessibleKind::TextField, userPlace);
        });
        m_desktop->accessibility->current = AccessibilityStatus(status);
        QCOMPARE(fill(arguments), reply);
        QCOMPARE(m_desktop->windows->log, QStringList()); // never brought to the front
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void fillsUserNameAndPassword()
    {
        const FakeElementPtr window = target(loginForm);
        // Old text in the field shows that the select-all makes the typing replace it; without
        // that step the name would be added to "old name".
        window->kids.front()->kids.front()->text = QStringLiteral("old name");
        qint64 elapsed = 0;
        QCOMPARE(fill(credentials("ann", "pä€😀"), &elapsed), QStringLiteral("filled"));
        QCOMPARE(m_desktop->windows->log, QStringList{QStringLiteral("activate %1").arg(kTargetWindow)});
        // The Tab reaches the password field directly here, so no "focus pass" and no second
        // "select all" are expected.
        QCOMPARE(m_desktop->input->log, (QStringList{"focus user", "select all", "type ann", "tab", "type pä€😀"}));
        QCOMPARE(textOf(window, "user"), QStringLiteral("ann"));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pä€😀"));
        // Activation, focus, select-all, 3 + 4 characters, the pauses around the Tab.
        QVERIFY2(elapsed >= 200 + 150 + 50 + 7 * 12 + 200, qPrintable(QString::number(elapsed)));
    }

    // The password goes only into a password field: when the Tab lands on another kind of
    // field, the password field found in the window is focused instead; without one, nothing
    // is typed at all.
    // Fields are focused by asking their application; a click only where it refuses.
    void aFieldThatRefusesTheRequestIsClicked()
    {
        const FakeElementPtr window = target(loginForm);
        // This flag turns down the request alone, and the click that follows still gives the
        // focus. refusesFocus, used in the next test, holds against the click as well.
        for (const auto &f : window->kids.front()->kids)
            f->refusesFocusRequest = true;
        QCOMPARE(fill(credentials(std::nullopt, "pw")), QStringLiteral("filled"));
        QCOMPARE(m_desktop->input->log, (QStringList{"focus pass", "click pass", "select all", "type pw"}));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pw"));
    }

    void typesThePasswordOnlyIntoAPasswordField_data()
    {
        QTest::addColumn<bool>("withPasswordField");
        QTest::addColumn<bool>("passwordFieldTakesFocus");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("password");

        QTest::newRow("the Tab lands on a text field")
            << true << true << "filled"
            << QStringList{"focus user", "select all", "type ann", "tab", "focus pass", "select all", "type pw"}
            << "pw";
        // The user name could be typed here, yet the log is empty: a missing password field is
        // noticed before the first key, so the form is not left half filled.
        QTest::newRow("no password field: nothing typed")
            << false << true << "noFields" << QStringList() << "<missing>";
        // This refusal shows up only after the Tab, when the user name is already typed. The reply
        // is noFields although "ann" stays in its field.
        QTest::newRow("the password field refuses the focus")
            << true << false << "noFields"
            << QStringList{"focus user", "select all", "type ann", "tab", "focus pass", "click pass"} << "";
    }

    void typesThePasswordOnlyIntoAPasswordField()
    {
        QFETCH(bool, withPasswordField);
        QFETCH(bool, passwordFieldTakesFocus);
        QFETCH(QString, reply);
        QFETCH(QStringList, log);
        QFETCH(QString, password);
        const FakeElementPtr window = target([&](FakeElement &w) {
            field(w, "user", AccessibleKind::TextField, userPlace);
            // The note is added between the two login fields, though it is placed below both, and
            // takes the Tab that follows the user name.
            field(w, "note", AccessibleKind::TextField, otherPlace);
            if (withPasswordField)
                field(w, "pass", AccessibleKind::PasswordField, passwordPlace)->refusesFocus = !passwordFieldTakesFocus;
        });
        QCOMPARE(fill(credentials("ann", "pw")), reply);
        QCOMPARE(m_desktop->input->log, log);
        // An empty log means no key was sent, so the user name must be empty too; the other rows
        // got as far as typing it.
        QCOMPARE(textOf(window, "user"), log.isEmpty() ? QString() : QStringLiteral("ann"));
        QCOMPARE(textOf(window, "note"), QString());
        QCOMPARE(textOf(window, "pass"), password);
    }

    void onlyAPasswordReplacesTheFieldWithoutTab()
    {
        const FakeElementPtr window = target(loginForm);
        // With no user name the service goes straight to the password field, so it has to select
        // the old text itself before typing.
        window->kids.front()->kids.back()->text = QStringLiteral("stale");
        QCOMPARE(fill(credentials(std::nullopt, "pw")), QStringLiteral("filled"));
        QCOMPARE(m_desktop->input->log, (QStringList{"focus pass", "select all", "type pw"}));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pw"));
        QCOMPARE(textOf(window, "user"), QString());
    }

    void onlyAUserNameEndsAfterIt()
    {
        const FakeElementPtr window = target(loginForm);
        QCOMPARE(fill(credentials("ann", std::nullopt)), QStringLiteral("filled"));
        QCOMPARE(m_desktop->input->log, (QStringList{"focus user", "select all", "type ann"}));
    }

    void aWindowThatDoesNotComeForwardGetsNoKeys()
    {
        target(loginForm);
        // The activation is asked for but has no effect. Keys sent now would go to whichever
        // window is in front, so the fill has to end with noTarget.
        m_desktop->windows->raises = false;
        QCOMPARE(fill(credentials("ann", "pw")), QStringLiteral("noTarget"));
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void aSecondRequestWhileTypingIsRefused()
    {
        const FakeElementPtr window = target(loginForm);
        std::optional<FillOutcome> first;
        auto running = fillInto(m_plugin->service(), credentials("ann", "pw"), first);
        // This fill needs at least 200 + 150 + 50 + 5 * 12 + 200 = 660 ms, so at 300 ms it is
        // still running when the second request comes.
        m_desktop->clock->advance(std::chrono::milliseconds(300)); // past the activation
        QVERIFY(!first);
        QCOMPARE(fill(credentials("eve", "x")), QStringLiteral("busy"));
        for (int step = 0; !first && step < 1000; ++step)
            m_desktop->clock->advance(std::chrono::milliseconds(5));
        QVERIFY(first);
        QCOMPARE(fillOutcomeText(*first), QStringLiteral("filled"));
        // The refused request must leave no trace: neither "eve" nor "x" may be mixed into the
        // first fill's text.
        QCOMPARE(textOf(window, "user"), QStringLiteral("ann"));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pw"));
        // Done: the next request runs.
        QCOMPARE(fill(credentials("eve", std::nullopt)), QStringLiteral("filled"));
        QCOMPARE(textOf(window, "user"), QStringLiteral("eve"));
    }

    void theKeyboardIsPutBackAfterTyping()
    {
        target(loginForm);
        m_desktop->input->changesKeyboard = true;
        // fill() stops moving the clock as soon as the reply is there, so the delayed restore is
        // still pending at the next check.
        QCOMPARE(fill(credentials("ann", "€")), QStringLiteral("filled"));
        QCOMPARE(m_desktop->input->restores, 0); // the target may still be reading the keys
        m_desktop->clock->advance(std::chrono::milliseconds(1000));
        QCOMPARE(m_desktop->input->restores, 1);
    }

    void aRequestRunningWhenThePluginGoesIsAnswered()
    {
        target(loginForm);
        std::optional<FillOutcome> reply;
        auto running = fillInto(m_plugin->service(), credentials("ann", "pw"), reply);
        // Half of the 200 ms activation pause, so no key has been sent yet and the input log must
        // still be empty at the end.
        m_desktop->clock->advance(std::chrono::milliseconds(100));
        QCOMPARE(m_slot->installed(), static_cast<AutoFill *>(&m_plugin->service()));
        // The slot must be empty at once, while the answer to the running fill may take further
        // clock steps. cleanup() later resets a pointer that is already null, which does nothing.
        m_plugin.reset();
        QVERIFY(!m_slot->installed());
        for (int step = 0; !reply && step < 1000; ++step)
            m_desktop->clock->advance(std::chrono::milliseconds(5));
        QVERIFY(reply);
        QCOMPARE(fillOutcomeText(*reply), QStringLiteral("closed"));
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void answersTheOtherMethods()
    {
        m_desktop->accessibility->current = AccessibilityStatus::Disabled;
        AutoFillService &service = m_plugin->service();
        QVERIFY(!awaitTask(service.hasPermission()));
        // The request switches accessibility on in the fake desktop, so the same question gets the
        // opposite answer right after it.
        awaitTask(service.requestPermission());
        QCOMPARE(m_desktop->accessibility->enableCalls, 1);
        QVERIFY(awaitTask(service.hasPermission()));

        target(loginForm);
        const std::optional<LastOtherApplication> app = service.previousApplication();
        QVERIFY(app);
        QCOMPARE(app->owner.pid, kTargetPid);
        // The target's activation is the first one in this test, hence the number 1.
        QCOMPARE(app->activation, 1u);
        QCOMPARE(app->owner.executable, QStringLiteral("app77"));
    }
};

OLVARIN_TEST_GUILESS(TestAutoFillPlugin)
#include "tst_auto_fill_plugin.moc"
