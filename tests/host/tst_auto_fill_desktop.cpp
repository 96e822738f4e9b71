// Filling a real application's login form on a real desktop stack: an X server (Xvfb), an EWMH
// window manager (openbox), a private session bus with the accessibility bus, and a small Qt
// login window (this program started again with --target-window) that reports what arrived in
// its fields. An independent accessibility client (python3-pyatspi) reads the fields as well.
// Skipped, saying why, when any part of that stack cannot start.

#include "host/auto_fill_plugin.cpp"

#include "platform/autofill/auto_fill_service.h"
#include "platform/autofill/x11_window_system.h"

#include "support/await_task.h"
#include "support/fill_outcome_text.h"
#include "support/private_display_session.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Xlib's macros that clash with Qt's names.
constexpr int kXSuccess = Success;
#undef Success
#undef KeyPress

#include <cstdio>

namespace {

const char kTargetFlag[] = "--target-window";

// ---- The login window the test fills ------------------------------------------------------

// Counts the Tab presses the window receives and answers "dump" on standard input with what
// its fields hold, once every X event sent before the question has been handled.
class TargetWindow : public QWidget
{
public:
    explicit TargetWindow(const QString &variant)
    {
        setWindowTitle(QStringLiteral("Sign in"));
        auto *layout = new QVBoxLayout(this);
        QWidget *holder = this;
        QVBoxLayout *holderLayout = layout;
        if (variant == QLatin1String("nested")) {
            // Boxes in boxes, as a settings dialog has them.
            for (int level = 0; level < 6; ++level) {
                auto *box = new QGroupBox(QStringLiteral("Level %1").arg(level), holder);
                holderLayout->addWidget(box);
                holderLayout = new QVBoxLayout(box);
                holder = box;
            }
        }
        const auto addField = [&](const QString &name, QLineEdit::EchoMode echo) {
            auto *field = new QLineEdit(holder);
            field->setObjectName(name);
            field->setAccessibleName(name);
            field->setEchoMode(echo);
            holderLayout->addWidget(field);
            return field;
        };
        if (variant == QLatin1String("disabled"))
            addField(QStringLiteral("old"), QLineEdit::Normal)->setEnabled(false);
        if (variant != QLatin1String("password-only"))
            addField(QStringLiteral("user"), QLineEdit::Normal);
        if (variant != QLatin1String("no-password"))
            addField(QStringLiteral("password"), QLineEdit::Password)->setText(QStringLiteral("stale"));
        resize(400, 300);
        qApp->installEventFilter(this);
    }

    QString dump() const
    {
        // The round trip brings every event the server sent before it; then they are handled.
        if (auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
            XSync(x11->display(), False);
        QDeadlineTimer settle(300);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QJsonObject fields;
        for (const QLineEdit *field : findChildren<QLineEdit *>())
            fields.insert(field->objectName(), field->text());
        fields.insert(QStringLiteral("tabs"), m_tabs);
        fields.insert(QStringLiteral("focus"),
                      QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab
            && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
            ++m_tabs;
        return QWidget::eventFilter(watched, event);
    }

private:
    int m_tabs = 0;
};

int runTargetWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    TargetWindow window(QString::fromLatin1(argv[2]));
    window.show();
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QByteArray line = input.readLine();
        if (line.isEmpty()) {
            app.quit(); // the test went away
            return;
        }
        if (line.trimmed() == "dump") {
            std::printf("%s\n", qPrintable(window.dump()));
            std::fflush(stdout);
        }
    });
    return app.exec();
}

// ---- The desktop the test starts -----------------------------------------------------------

QString accessibilityBusLauncher()
{
    for (const char *path : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable())
            return QString::fromLatin1(path);
    }
    return {};
}

struct AutoFillDesktopSession
{
    PrivateDisplaySession display;
    ChildProcess windowManager;
    ChildProcess accessibilityBus;
    QString skipReason;

    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            skipReason = QStringLiteral("openbox is not installed");
            return false;
        }
        const QString launcher = accessibilityBusLauncher();
        if (launcher.isEmpty()) {
            skipReason = QStringLiteral("at-spi-bus-launcher (at-spi2-core) is not installed");
            return false;
        }
        // The bus launcher keeps the accessibility switch in GSettings: in memory, so that the
        // test starts with it off and changes nothing on disk.
        qputenv("GSETTINGS_BACKEND", "memory");
        if (!display.start()) {
            skipReason = display.skipReason;
            return false;
        }
        if (!windowManager.start({"openbox", "--sm-disable"}, false) || !windowManagerRunning()) {
            skipReason = QStringLiteral("openbox did not start on the test's X server");
            return false;
        }
        if (!accessibilityBus.start({launcher.toLocal8Bit(), "--launch-immediately"}, false)) {
            skipReason = QStringLiteral("at-spi-bus-launcher could not be started");
            return false;
        }
        return true;
    }

    // The window manager says it is there through _NET_SUPPORTING_WM_CHECK on the root window.
    static bool windowManagerRunning()
    {
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        bool running = false;
        for (QDeadlineTimer deadline(15000); !running && !deadline.hasExpired(); QThread::msleep(50)) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &remaining, &data)
                    == kXSuccess
                && data) {
                running = count == 1;
                XFree(data);
            }
        }
        XCloseDisplay(display);
        return running;
    }

    void stop()
    {
        accessibilityBus.stop();
        windowManager.stop();
        display.stop();
    }
};

AutoFillDesktopSession *session = nullptr;
const char *selfPath = nullptr;

} // namespace

class TestAutoFillDesktop : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AutoFillPlugin> m_plugin;
    std::unique_ptr<QWidget> m_ownWindow; // Olvarin's window, where the user asks for a fill
    std::unique_ptr<X11WindowSystem> m_windows;
    ChildProcess m_target;

    QString fill(std::optional<QString> username, std::optional<QString> password)
    {
        return fillOutcomeText(awaitTask(m_plugin->service().fill(FillCredentials{username, password})));
    }

    bool hasPermission() { return awaitTask(m_plugin->service().hasPermission()); }

    qint64 previousPid()
    {
        const std::optional<LastOtherApplication> last = m_plugin->service().previousApplication();
        return last ? last->owner.pid : 0;
    }

    // What the independent reader sees of the target's fields; null while it is not on the bus.
    QJsonValue readFields(qint64 pid)
    {
        ChildProcess reader;
        const QByteArray script = QByteArrayLiteral(OLVARIN_TEST_DATA_DIR) + "/autofill/read_fields.py";
        if (!reader.start({"/usr/bin/python3", script, QByteArray::number(pid)}, false))
            return QJsonValue();
        QByteArray line;
        // The reader blocks on this process's own accessibility answers: keep the loop running.
        for (QDeadlineTimer deadline(60000); line.isEmpty() && !deadline.hasExpired();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            pollfd p{reader.out, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
                line = reader.readLine(5000);
        }
        reader.stop();
        return QJsonDocument::fromJson("[" + line + "]").array().at(0);
    }

    // Starts the login window and waits until it is on the accessibility bus and has been the
    // active window; then Olvarin's window becomes active, as when the user clicks a fill button.
    // The test makes the login window active itself: whether the window manager gives a new
    // window the focus depends on how recently the user (here: the previous fill) typed.
    void startTarget(const QString &variant)
    {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        const bool started = m_target.start({selfPath, kTargetFlag, variant.toLatin1()}, true);
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        QVERIFY(started);
        const QList<QByteArray> ready = m_target.readLine(60000).split(' ');
        QCOMPARE(ready.value(0), QByteArray("ready"));
        const quint64 targetWindow = ready.value(1).toULongLong();
        QVERIFY(targetWindow != 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_windows->activate(targetWindow) && m_windows->isActive(targetWindow), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(previousPid(), qint64(m_target.pid), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(readFields(m_target.pid).isArray(), 60000);
        activateOwnWindow();
    }

    bool activateWithoutTurningTheLoop(quint64 window)
    {
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(20)) {
            if (m_windows->activate(window) && m_windows->isActive(window))
                return true;
        }
        return false;
    }

    void activateOwnWindow()
    {
        const quint64 own = m_ownWindow->winId();
        QTRY_VERIFY_WITH_TIMEOUT(m_windows->activate(own) && m_windows->isActive(own), 60000);
    }

    QJsonObject targetFields()
    {
        m_target.write("dump\n");
        return QJsonDocument::fromJson(m_target.readLine(60000)).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!session->skipReason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private desktop: ") + session->skipReason));
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
            || !QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyatspi")))
            QSKIP("python3-pyatspi, the independent reader, is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")), 15000);
        m_windows = std::make_unique<X11WindowSystem>();
        QVERIFY(m_windows->isAvailable());
        m_plugin = std::make_unique<AutoFillPlugin>();
        m_ownWindow = std::make_unique<QWidget>();
        m_ownWindow->setWindowTitle(QStringLiteral("Olvarin"));
        m_ownWindow->resize(300, 200);
        m_ownWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ownWindow.get()));
    }

    void cleanup() { m_target.stop(); }

    void cleanupTestCase()
    {
        m_plugin.reset();
        m_ownWindow.reset();
    }

    void beforeAnyOtherApplication()
    {
        activateOwnWindow();
        QCOMPARE(fill("ann", "pw"), QStringLiteral("noTarget"));
    }

    // The desktop's accessibility starts off: the request is refused until it is turned on.
    void permissionFirst()
    {
        startTarget(QStringLiteral("both"));
        QVERIFY(!hasPermission());
        QCOMPARE(fill("ann", "pw"), QStringLiteral("noPermission"));
        awaitTask(m_plugin->service().requestPermission());
        QVERIFY(hasPermission());
        QCOMPARE(targetFields().value("user").toString(), QString());
    }

    void fillsTheLoginWindow_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("fields"); // the window's report, without the Tab count
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("focus"); // the field with the focus at the end

        // Characters that no key of the test keyboard gives, one above U+FFFF among them.
        const QString unusual = QStringLiteral("P@ss wörd€ß😀");
        QTest::newRow("both fields") << "both" << std::optional<QString>("ann.lee") << std::optional<QString>(unusual)
                                     << "filled" << QStringLiteral(R"({"password":"%1","user":"ann.lee"})").arg(unusual)
                                     << 1 << "password";
        QTest::newRow("a disabled field first")
            << "disabled" << std::optional<QString>("bob") << std::optional<QString>("s3cret!") << "filled"
            << R"({"old":"","password":"s3cret!","user":"bob"})" << 1 << "password";
        QTest::newRow("nested boxes") << "nested" << std::optional<QString>("carl") << std::optional<QString>("x Y z")
                                      << "filled"
                                      << R"({"password":"x Y z","user":"carl"})" << 1 << "password";
        QTest::newRow("only a password field: selected and replaced")
            << "password-only" << std::optional<QString>("dora") << std::optional<QString>("new-pw") << "filled"
            << R"({"password":"new-pw"})" << 0 << "password";
        QTest::newRow("no password field: nothing typed")
            << "no-password" << std::optional<QString>("erin") << std::optional<QString>("pw") << "noFields"
            << R"({"user":""})" << 0 << ""; // never brought to the front
        QTest::newRow("only a user name")
            << "both" << std::optional<QString>("fay") << std::optional<QString>() << "filled"
            << R"({"password":"stale","user":"fay"})" << 0 << "user";
    }

    void fillsTheLoginWindow()
    {
        QFETCH(QString, variant);
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, reply);
        QFETCH(QString, fields);
        QFETCH(int, tabs);
        QFETCH(QString, focus);
        if (!hasPermission())
            awaitTask(m_plugin->service().requestPermission());
        startTarget(variant);
        QCOMPARE(fill(username, password), reply);
        // Asked at once: the reply came only after the last key had reached the X server.
        QJsonObject arrived = targetFields();
        QCOMPARE(arrived.take(QStringLiteral("tabs")).toInt(), tabs);
        QCOMPARE(arrived.take(QStringLiteral("focus")).toString(), focus);
        QCOMPARE(QString::fromUtf8(QJsonDocument(arrived).toJson(QJsonDocument::Compact)), fields);

        // The independent reader sees the user name in the user field, and the focus where
        // the typing ended.
        const QJsonArray seen = readFields(m_target.pid).toArray();
        for (const QJsonValue &field : seen) {
            const QJsonObject f = field.toObject();
            if (f.value("name") == QLatin1String("user"))
                QCOMPARE(f.value("text").toString(), arrived.value("user").toString());
            if (reply == QLatin1String("filled") && password && f.value("name") == QLatin1String("password")) {
                QCOMPARE(f.value("role").toString(), QStringLiteral("password text"));
                QVERIFY2(f.value("focused").toBool(), QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
            }
        }
        QVERIFY(!seen.isEmpty());
    }

    // When a program ends, the X server may hand its ids to the next program that connects, so a
    // new login window can have the id of the one before it; when the window manager's changes
    // (another window, then the new one) are read together, the active id looks unchanged.
    void anIdTakenOverByAnotherProgramIsANewActivation()
    {
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 100, 0, 0, 0);
        const Atom pidAtom = XInternAtom(other, "_NET_WM_PID", False);
        auto setOwner = [&](unsigned long pid) {
            XChangeProperty(other, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&pid), 1);
            XSync(other, False);
        };
        const qint64 firstOwner = 999991, nextOwner = 999992; // no such processes
        setOwner(firstOwner);
        XMapWindow(other, window);
        XSync(other, False);
        QTRY_VERIFY_WITH_TIMEOUT(m_windows->activate(window) && m_windows->isActive(window), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(previousPid(), firstOwner, 60000);

        // The fill service shares this thread: it reads both changes at the next turn of the loop.
        setOwner(nextOwner);
        QVERIFY(activateWithoutTurningTheLoop(m_ownWindow->winId()));
        QVERIFY(activateWithoutTurningTheLoop(window));
        QTRY_COMPARE_WITH_TIMEOUT(previousPid(), nextOwner, 60000);

        XDestroyWindow(other, window);
        XCloseDisplay(other);
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], kTargetFlag) == 0)
        return runTargetWindow(argc, argv);
    selfPath = argv[0];
    AutoFillDesktopSession desktop;
    session = &desktop;
    if (!desktop.start()) {
        std::printf("Skipping: %s\n", qPrintable(desktop.skipReason));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestAutoFillDesktop test;
        rc = QTest::qExec(&test, argc, argv);
    }
    // The X server goes after the application's connection to it.
    desktop.stop();
    return rc;
}

#include "tst_auto_fill_desktop.moc"
