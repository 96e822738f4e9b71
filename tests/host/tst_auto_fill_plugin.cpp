// The host's sources belong to the executable alone; the test compiles them in.
#include "host/auto_fill_plugin.cpp"

#include "support/fake_auto_fill_desktop.h"
#include "support/method_result_text.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

const QRect userPlace(10, 10, 200, 30);
const QRect passwordPlace(10, 50, 200, 30);
const QRect otherPlace(10, 90, 200, 30);
constexpr qint64 targetPid = 77;
constexpr quint64 targetWindow = 0x400001;

QVariantMap credentials(const QVariant &username, const QVariant &password)
{
    return QVariantMap{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

} // namespace

class TestAutoFillPlugin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeAutoFillDesktop> m_desktop;
    std::unique_ptr<AutoFillPlugin> m_plugin;
    std::shared_ptr<MethodChannelRegistry> m_registry;

    // Runs a call to its reply, moving the fake clock; the reply's time on that clock is kept.
    QString call(const QString &method, const QVariant &arguments = {}, qint64 *elapsedMs = nullptr)
    {
        std::optional<MethodResult> reply;
        auto task = [](AutoFillPlugin &plugin, MethodCall c, std::optional<MethodResult> &out) -> QCoro::Task<> {
            auto handling = plugin.handle(std::move(c));
            out = co_await handling;
        }(*m_plugin, MethodCall{method, arguments}, reply);
        const QDateTime start = m_desktop->clock->now();
        for (int step = 0; !reply && step < 2000; ++step) {
            QCoreApplication::processEvents();
            if (!reply)
                m_desktop->clock->advance(std::chrono::milliseconds(5));
        }
        if (elapsedMs)
            *elapsedMs = start.msecsTo(m_desktop->clock->now());
        return reply ? methodResultText(*reply) : QStringLiteral("<no reply>");
    }

    // The target application with a window built by `build`, made active by the user and then
    // left for Olvarin's window.
    FakeElementPtr target(const std::function<void(FakeElement &window)> &build)
    {
        FakeElementPtr window = fakeWindow();
        build(*window);
        const WindowOwner owner = m_desktop->addApplication(targetPid, targetWindow, window);
        m_desktop->windows->activateByUser(owner);
        m_desktop->windows->activateByUser(WindowOwner{0x500001, FakeAutoFillDesktop::ownPid, "Olvarin", "Olvarin"});
        return window;
    }

    static FakeElementPtr field(FakeElement &parent, const QString &name, AccessibleKind kind, QRect place)
    {
        return parent.add(fakeElement(name, kind, place));
    }

    static void loginForm(FakeElement &window)
    {
        FakeElementPtr form = window.add(fakeElement("form", AccessibleKind::other));
        field(*form, "user", AccessibleKind::textField, userPlace);
        field(*form, "pass", AccessibleKind::passwordField, passwordPlace);
    }

    static QString textOf(const FakeElementPtr &window, const QString &name)
    {
        QString text = QStringLiteral("<missing>");
        window->walk([&](FakeElement &e) {
            if (e.name == name)
                text = e.text;
        });
        return text;
    }

private slots:
    void init()
    {
        m_desktop = std::make_unique<FakeAutoFillDesktop>();
        m_plugin = std::make_unique<AutoFillPlugin>(m_desktop->parts());
        m_registry = std::make_shared<MethodChannelRegistry>();
        m_plugin->setup(m_registry);
    }

    void cleanup()
    {
        m_plugin.reset();
        m_desktop.reset();
    }

    void answersBeforeAnyOtherApplication()
    {
        m_desktop->windows->activateByUser(WindowOwner{0x500001, FakeAutoFillDesktop::ownPid, "Olvarin", "Olvarin"});
        QCOMPARE(call("fillCredentials", credentials("ann", "pw")), QStringLiteral("NO_TARGET no_target"));
        QCOMPARE(m_desktop->accessibility->windowLookups, 0);
        QCOMPARE(call("previousApplication"), QStringLiteral("ok"));
    }

    // Every way a request ends without typing, and what it then answers.
    void refusesWithTheRightCode_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tree"); // "form", "text only", "none"
        QTest::addColumn<QString>("reply");

        const QVariant both(credentials("ann", "pw"));
        const int ready = int(AccessibilityStatus::ready);
        QTest::newRow("a list") << QVariant(QVariantList{"ann", "pw"}) << true << ready << "form"
                                << "INVALID_ARGS Expected map";
        QTest::newRow("no arguments") << QVariant() << true << ready << "form" << "INVALID_ARGS Expected map";
        QTest::newRow("Wayland without XWayland") << both << false << ready << "form" << "NO_PERMISSION no_permission";
        QTest::newRow("no accessibility bus") << both << true << int(AccessibilityStatus::noBus) << "form"
                                              << "NO_PERMISSION no_permission";
        QTest::newRow("accessibility off") << both << true << int(AccessibilityStatus::disabled) << "form"
                                           << "NO_PERMISSION no_permission";
        QTest::newRow("off, even with nothing to type") << QVariant(credentials("", QVariant())) << true
                                                        << int(AccessibilityStatus::disabled) << "form"
                                                        << "NO_PERMISSION no_permission";
        QTest::newRow("nothing to type") << QVariant(credentials("", QVariant())) << true << ready << "form" << "NO_FIELDS no_fields";
        QTest::newRow("no fields") << both << true << ready << "none" << "NO_FIELDS no_fields";
        QTest::newRow("a password for a window without a password field")
            << QVariant(credentials(QVariant(), "pw")) << true << ready << "text only" << "NO_FIELDS no_fields";
    }

    void refusesWithTheRightCode()
    {
        QFETCH(QVariant, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, tree);
        QFETCH(QString, reply);
        // Set first: a session without a display records no application at all.
        m_desktop->windows->available = display;
        const FakeElementPtr window = target([&](FakeElement &w) {
            if (tree == QLatin1String("form"))
                loginForm(w);
            else if (tree == QLatin1String("text only"))
                field(w, "user", AccessibleKind::textField, userPlace);
        });
        m_desktop->accessibility->current = AccessibilityStatus(status);
        QCOMPARE(call("fillCredentials", arguments), reply);
        QCOMPARE(m_desktop->windows->log, QStringList()); // never brought to the front
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void fillsUserNameAndPassword()
    {
        const FakeElementPtr window = target(loginForm);
        window->kids.front()->kids.front()->text = QStringLiteral("old name");
        qint64 elapsed = 0;
        QCOMPARE(call("fillCredentials", credentials("ann", "pä€😀"), &elapsed), QStringLiteral("ok"));
        QCOMPARE(m_desktop->windows->log, QStringList{QStringLiteral("activate %1").arg(targetWindow)});
        QCOMPARE(m_desktop->input->log,
                 (QStringList{"focus user", "select all", "type ann", "tab", "type pä€😀"}));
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
        for (const auto &f : window->kids.front()->kids)
            f->refusesFocusRequest = true;
        QCOMPARE(call("fillCredentials", credentials(QVariant(), "pw")), QStringLiteral("ok"));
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
            << true << true << "ok"
            << QStringList{"focus user", "select all", "type ann", "tab", "focus pass", "select all", "type pw"} << "pw";
        QTest::newRow("no password field: nothing typed") << false << true << "NO_FIELDS no_fields" << QStringList()
                                                          << "<missing>";
        QTest::newRow("the password field refuses the focus")
            << true << false << "NO_FIELDS no_fields"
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
            field(w, "user", AccessibleKind::textField, userPlace);
            field(w, "note", AccessibleKind::textField, otherPlace);
            if (withPasswordField)
                field(w, "pass", AccessibleKind::passwordField, passwordPlace)->refusesFocus = !passwordFieldTakesFocus;
        });
        QCOMPARE(call("fillCredentials", credentials("ann", "pw")), reply);
        QCOMPARE(m_desktop->input->log, log);
        QCOMPARE(textOf(window, "user"), log.isEmpty() ? QString() : QStringLiteral("ann"));
        QCOMPARE(textOf(window, "note"), QString());
        QCOMPARE(textOf(window, "pass"), password);
    }

    void onlyAPasswordReplacesTheFieldWithoutTab()
    {
        const FakeElementPtr window = target(loginForm);
        window->kids.front()->kids.back()->text = QStringLiteral("stale");
        QCOMPARE(call("fillCredentials", credentials(QVariant(), "pw")), QStringLiteral("ok"));
        QCOMPARE(m_desktop->input->log, (QStringList{"focus pass", "select all", "type pw"}));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pw"));
        QCOMPARE(textOf(window, "user"), QString());
    }

    void onlyAUserNameEndsAfterIt()
    {
        const FakeElementPtr window = target(loginForm);
        QCOMPARE(call("fillCredentials", credentials("ann", QVariant())), QStringLiteral("ok"));
        QCOMPARE(m_desktop->input->log, (QStringList{"focus user", "select all", "type ann"}));
    }

    void aWindowThatDoesNotComeForwardGetsNoKeys()
    {
        target(loginForm);
        m_desktop->windows->raises = false;
        QCOMPARE(call("fillCredentials", credentials("ann", "pw")), QStringLiteral("NO_TARGET no_target"));
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void aSecondRequestWhileTypingIsRefused()
    {
        const FakeElementPtr window = target(loginForm);
        std::optional<MethodResult> first;
        auto running = [](AutoFillPlugin &plugin, std::optional<MethodResult> &out) -> QCoro::Task<> {
            auto handling = plugin.handle(MethodCall{"fillCredentials", credentials("ann", "pw")});
            out = co_await handling;
        }(*m_plugin, first);
        m_desktop->clock->advance(std::chrono::milliseconds(300)); // past the activation
        QVERIFY(!first);
        QCOMPARE(call("fillCredentials", credentials("eve", "x")), QStringLiteral("FILL_IN_PROGRESS fill_in_progress"));
        for (int step = 0; !first && step < 1000; ++step)
            m_desktop->clock->advance(std::chrono::milliseconds(5));
        QVERIFY(first);
        QCOMPARE(methodResultText(*first), QStringLiteral("ok"));
        QCOMPARE(textOf(window, "user"), QStringLiteral("ann"));
        QCOMPARE(textOf(window, "pass"), QStringLiteral("pw"));
        // Done: the next request runs.
        QCOMPARE(call("fillCredentials", credentials("eve", QVariant())), QStringLiteral("ok"));
        QCOMPARE(textOf(window, "user"), QStringLiteral("eve"));
    }

    void theKeyboardIsPutBackAfterTyping()
    {
        target(loginForm);
        m_desktop->input->changesKeyboard = true;
        QCOMPARE(call("fillCredentials", credentials("ann", "€")), QStringLiteral("ok"));
        QCOMPARE(m_desktop->input->restores, 0); // the target may still be reading the keys
        m_desktop->clock->advance(std::chrono::milliseconds(1000));
        QCOMPARE(m_desktop->input->restores, 1);
    }

    void aRequestRunningWhenThePluginGoesIsAnswered()
    {
        target(loginForm);
        std::optional<MethodResult> reply;
        auto running = [](AutoFillPlugin &plugin, std::optional<MethodResult> &out) -> QCoro::Task<> {
            auto handling = plugin.handle(MethodCall{"fillCredentials", credentials("ann", "pw")});
            out = co_await handling;
        }(*m_plugin, reply);
        m_desktop->clock->advance(std::chrono::milliseconds(100));
        m_plugin.reset();
        QVERIFY(!m_registry->hasHandler(AutoFillPlugin::channelName));
        for (int step = 0; !reply && step < 1000; ++step)
            m_desktop->clock->advance(std::chrono::milliseconds(5));
        QVERIFY(reply);
        QCOMPARE(methodResultText(*reply), QStringLiteral("PLUGIN_CLOSED plugin_closed"));
        QCOMPARE(m_desktop->input->log, QStringList());
    }

    void answersTheOtherMethods()
    {
        m_desktop->accessibility->current = AccessibilityStatus::disabled;
        QCOMPARE(call("checkPermission"), QStringLiteral("ok false"));
        QCOMPARE(call("requestPermission"), QStringLiteral("ok"));
        QCOMPARE(m_desktop->accessibility->enableCalls, 1);
        QCOMPARE(call("checkPermission"), QStringLiteral("ok true"));
        QCOMPARE(call("fillCredential"), QStringLiteral("not implemented"));

        target(loginForm);
        std::optional<MethodResult> reply;
        auto asking = [](AutoFillPlugin &plugin, std::optional<MethodResult> &out) -> QCoro::Task<> {
            auto handling = plugin.handle(MethodCall{"previousApplication", {}});
            out = co_await handling;
        }(*m_plugin, reply);
        QVERIFY(reply);
        const QVariantMap app = reply->value().toMap();
        QCOMPARE(app.value("pid").toLongLong(), targetPid);
        QCOMPARE(app.value("activation").toULongLong(), 1u);
        QCOMPARE(app.value("executable").toString(), QStringLiteral("app77"));
    }
};

OLVARIN_TEST_GUILESS(TestAutoFillPlugin)
#include "tst_auto_fill_plugin.moc"
