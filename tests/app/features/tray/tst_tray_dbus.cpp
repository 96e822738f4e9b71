// The tray as a desktop's panel sees it: over the StatusNotifierItem protocol on a private
// D-Bus session, with the menu read and clicked through com.canonical.dbusmenu. The test starts
// its own X server (Xvfb), bus (dbus-daemon) and a minimal StatusNotifierWatcher (this program
// started again with --status-notifier-watcher), and is skipped, saying why, when it cannot.

#include "features/tray/domain/tray_service.h"
#include "features/tray/presentation/system_tray_icon.h"
#include "l10n/app_localizations.h"

#include "support/private_display_session.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QtTest>

#include <cstdio>
#include <poll.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// One program plays both parts: main() looks for this argument before anything else and then runs
// as the watcher.
const char kWatcherFlag[] = "--status-notifier-watcher";

// ---- The watcher process -------------------------------------------------------------------

// Just enough of a panel: says a host is there, records the items that register, and on a
// command from standard input reads the newest item's menu or clicks one of its entries.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // One command per line, one line back. The answer's prefix lets ask() tell it from a
    // "registered" note on the same pipe. An unknown command gets no answer, so the asking side
    // runs into its deadline. For "click Lock vault", mid(6) leaves "Lock vault".
    void command(const QString &line)
    {
        if (line == QLatin1String("dump"))
            reply(QStringLiteral("menu ") + dump());
        else if (line.startsWith(QLatin1String("click ")))
            reply(click(line.mid(6)));
        else if (line == QLatin1String("tooltip"))
            reply(QStringLiteral("tooltip ") + tooltip());
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An object path instead of a name means the caller's own connection.
        const QString name = service.isEmpty() || service.startsWith(QLatin1Char('/')) ? message.service() : service;
        // Removing the name before adding it keeps it in the list once and moves it to the end;
        // the calls below use last() as the newest item.
        m_items.removeAll(name);
        m_items << name;
        Q_EMIT StatusNotifierItemRegistered(name);
        reply(QStringLiteral("registered"));
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    static void reply(const QString &line)
    {
        std::printf("%s\n", qPrintable(line));
        // Output to a pipe is buffered in blocks, so without the flush the line would stay here
        // while the test waits for it.
        std::fflush(stdout);
    }

    // Gives an invalid QVariant when no item has registered or the call fails. The call blocks for
    // up to 5 s and is answered by the test process, which is why ask() keeps that side's event
    // loop running.
    QVariant itemProperty(const QString &name)
    {
        if (m_items.isEmpty())
            return {};
        QDBusMessage get = QDBusMessage::createMethodCall(m_items.last(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage answer = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            return {};
        return answer.arguments().first().value<QDBusVariant>().variant();
    }

    QString tooltip()
    {
        // (icon name, icon pixmaps, title, text)
        const QDBusArgument arg = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon, title, text;
        // The structure has to be read field by field in its order; the icon name and pixmaps are
        // taken out only to get to the title.
        arg.beginStructure();
        arg >> icon;
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            int w, h;
            QByteArray bytes;
            arg >> w >> h >> bytes;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    // One entry: (id, properties, children as variants of the same structure).
    QString layout(const QDBusArgument &arg)
    {
        int id = 0;
        QVariantMap props;
        QStringList children;
        arg.beginStructure();
        arg >> id >> props;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant child;
            arg >> child;
            // Children are read before their parent is recorded, and separators never reach m_ids
            // because they return before the label is looked at.
            children << layout(child.variant().value<QDBusArgument>());
        }
        arg.endArray();
        arg.endStructure();
        if (props.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
            return QStringLiteral("---");
        QString label = props.value(QStringLiteral("label")).toString();
        // Stored under the plain label, before parentheses or children are added, so click() takes
        // the caption as it stands. A label that occurs twice, like "Copy password" in two
        // submenus, keeps the id read last.
        m_ids.insert(label, id);
        // An entry counts as enabled unless the property is there and false; a disabled one is put
        // in parentheses, as in "(No favorites)".
        if (props.contains(QStringLiteral("enabled")) && !props.value(QStringLiteral("enabled")).toBool())
            label = QLatin1Char('(') + label + QLatin1Char(')');
        // Submenus are written inline: "Site 1{Copy username, Copy password}".
        if (!children.isEmpty())
            label += QLatin1Char('{') + children.join(QStringLiteral(", ")) + QLatin1Char('}');
        return label;
    }

    QString dump()
    {
        const QVariant path = itemProperty(QStringLiteral("Menu"));
        if (!path.isValid())
            return QStringLiteral("<no menu>");
        // Kept for click(), which sends its event to the same path. A dump therefore has to come
        // before any click.
        m_menuPath = path.value<QDBusObjectPath>().path();
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_items.last(), m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
        // properties.
        get << 0 << -1 << QStringList();
        const QDBusMessage answer = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        // The error text goes back in angle brackets, so it turns up in the test's failed
        // comparison.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() < 2)
            return QStringLiteral("<") + answer.errorMessage() + QStringLiteral(">");
        // Entries may have new ids after a rebuild, so those of the previous dump are dropped.
        m_ids.clear();
        // The root entry has no label; its children are the menu.
        const QString root = layout(answer.arguments().at(1).value<QDBusArgument>());
        const qsizetype open = root.indexOf(QLatin1Char('{'));
        // Takes off the outer braces: for "{Quit}", open is 0 and the size 6, so mid(1, 4) gives
        // "Quit". A root without children has no brace and gives an empty string.
        return open < 0 ? QString() : root.mid(open + 1, root.size() - open - 2);
    }

    // Works from the ids of the last dump; a label that was not in it is reported as unknown and
    // nothing is sent. "clicked" means that the event went out, and the test checks the effect
    // itself.
    QString click(const QString &label)
    {
        if (!m_ids.contains(label))
            return QStringLiteral("unknown ") + label;
        QDBusMessage event = QDBusMessage::createMethodCall(
            m_items.last(), m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        event << m_ids.value(label) << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString()))
              << uint(0);
        QDBusConnection::sessionBus().call(event, QDBus::Block, 5000);
        return QStringLiteral("clicked");
    }

    QStringList m_items;
    QString m_menuPath;
    QHash<QString, int> m_ids;
};

int runWatcher(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher;
    // The object is registered before the name, so whoever sees the name appear finds the object
    // already there. If either fails, the process ends without "ready", and start() gives up.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, QDBusConnection::ExportAllContents)
        || !bus.registerService(kWatcherService))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QByteArray line = input.readLine();
        // A blank line would still hold its newline, so an empty result means the end of input:
        // the test's end of the pipe is closed.
        if (line.isEmpty())
            app.quit(); // the test went away
        else
            watcher.command(QString::fromUtf8(line).trimmed());
    });
    return app.exec();
}

// ---- The desktop session the test starts ---------------------------------------------------

using Child = ChildProcess;

struct DesktopSession
{
    PrivateDisplaySession display;
    Child watcher;
    // Empty while the session is usable; otherwise the reason that init() shows when it skips the
    // test.
    QString skipReason;

    // The display session comes first because the watcher connects to the session bus as soon as
    // it runs. stop() goes the other way round.
    bool start(const char *self)
    {
        if (!display.start()) {
            skipReason = display.skipReason;
            return false;
        }
        // Waits up to 10 s for the line that runWatcher() prints once its name is on the bus, so
        // the application never starts ahead of its watcher.
        if (!watcher.start({self, kWatcherFlag}, true) || watcher.readLine(10000) != "ready") {
            skipReason = QStringLiteral("the StatusNotifierWatcher stand-in did not start");
            return false;
        }
        return true;
    }
    void stop()
    {
        watcher.stop();
        display.stop();
    }
    // Sends a command to the watcher and gives its answer, the event loop running meanwhile
    // (the watcher calls back into this process).
    QString ask(const QByteArray &command, const QString &answerPrefix)
    {
        watcher.write(command + '\n');
        QString answer;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // Handling events and polling take short turns. Waiting on the pipe alone would lock
            // up both sides, as the watcher's blocking calls need this process to answer them.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            pollfd p{watcher.out, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                answer = QString::fromUtf8(watcher.readLine(1000));
                // Lines with another prefix are dropped. An empty prefix fits the first line that
                // comes, which is then returned whole, as the click in the test does.
                if (answer.startsWith(answerPrefix))
                    return answer.mid(answerPrefix.size());
            }
        }
        // The last line that did arrive is put in the text, so a failed comparison shows it.
        return QStringLiteral("<no answer: %1>").arg(answer);
    }
    // Waits for the watcher's note that an item registered.
    bool registered()
    {
        // To be called before the first ask(), which would read the note from the pipe and drop
        // it.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            pollfd p{watcher.out, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && watcher.readLine(1000) == "registered")
                return true;
        }
        return false;
    }
};

// Points to the session owned by main(), set before the tests run, since Qt Test gives the test
// functions no way to receive it.
DesktopSession *session = nullptr;

VaultItem favourite(const QString &id, const QString &username, const QString &password)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Site ") + id;
    item.type = CipherType::Login;
    item.favorite = true;
    item.login = LoginDetails{username, password};
    return item;
}

} // namespace

class TestTrayDbus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A QSKIP in init() skips the test function that would follow, so the tests can take a
        // running session for granted.
        if (!session->skipReason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private desktop session: ") + session->skipReason));
    }

    void menuOverTheTrayProtocol()
    {
        QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "the StatusNotifierWatcher was not seen");
        int locks = 0;
        QStringList copied;
        TrayService tray(std::make_unique<SystemTrayIcon>(), [&copied](QString text) -> QCoro::Task<> {
            copied << text;
            co_return;
        });
        // The window's captions, as the tray controller gives them before the start.
        const TrayLabels labels = TrayLabels::from(*lookupAppLocalizations(QStringLiteral("en")));
        tray.setLabels(labels);
        // The callback is the lock entry's action; counting its calls shows later that a click has
        // come through.
        tray.init([&locks] { ++locks; });
        QVERIFY(tray.isStarted());
        QVERIFY(session->registered());
        QCOMPARE(session->ask("tooltip", QStringLiteral("tooltip ")), QStringLiteral("Olvarin"));
        QCOMPARE(session->ask("dump", QStringLiteral("menu ")), QStringLiteral("Open Olvarin, ---, ---, Quit"));

        // One item for each case: both values give two copy entries, a missing user name leaves
        // only the password, and an item with neither does not appear in the menu at all.
        tray.updateFavorites({favourite(QStringLiteral("1"), QStringLiteral("bob"), QStringLiteral("pw")),
                              favourite(QStringLiteral("2"), QString(), QStringLiteral("pw2")),
                              favourite(QStringLiteral("3"), QString(), QString())},
                             labels);
        // The new menu reaches the panel's side some time after the update, so the dump is asked
        // for again until it fits or 5 s have passed.
        QTRY_COMPARE_WITH_TIMEOUT(session->ask("dump", QStringLiteral("menu ")),
                                  QStringLiteral("Open Olvarin, ---, Site 1{Copy username, Copy password}, "
                                                 "Site 2{Copy password}, ---, Lock vault, ---, Quit"),
                                  5000);

        // An empty list is not the locked form: the hint takes the place of the favourites and the
        // lock entry stays.
        tray.updateFavorites({}, labels);
        QTRY_COMPARE_WITH_TIMEOUT(session->ask("dump", QStringLiteral("menu ")),
                                  QStringLiteral("Open Olvarin, ---, (No favorites), ---, Lock vault, ---, Quit"),
                                  5000);

        // A click from the panel reaches the entry's action.
        QCOMPARE(session->ask("click Lock vault", QString()), QStringLiteral("clicked"));
        // The answer to the click may come before the action has run, so the counter is waited
        // for.
        QTRY_COMPARE(locks, 1);

        // Locking brings back the menu of the start, with the hint and the lock entry gone.
        tray.setLocked(labels);
        QTRY_COMPARE_WITH_TIMEOUT(session->ask("dump", QStringLiteral("menu ")),
                                  QStringLiteral("Open Olvarin, ---, ---, Quit"), 5000);
        tray.destroy();
    }
};

int main(int argc, char **argv)
{
    // Comes before the session is started: otherwise the watcher would start a session and a
    // watcher of its own, and so on.
    if (argc > 1 && qstrcmp(argv[1], kWatcherFlag) == 0)
        return runWatcher(argc, argv);
    DesktopSession desktop;
    session = &desktop;
    // The session has to be tried before QApplication, which connects to its display when
    // constructed. Without one the offscreen platform lets it start all the same, and init() then
    // reports the skip.
    if (!desktop.start(argv[0]))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rc = 0;
    {
        // The inner block ends the application's life before the session is stopped; rc is
        // declared outside to outlast it.
        QApplication app(argc, argv);
        TestTrayDbus test;
        rc = QTest::qExec(&test, argc, argv);
    }
    // The X server goes after the application's connection to it.
    desktop.stop();
    return rc;
}

#include "tst_tray_dbus.moc"
