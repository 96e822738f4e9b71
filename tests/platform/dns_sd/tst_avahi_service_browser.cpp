/*
 * Runs AvahiServiceBrowser against a real avahi-daemon and follows an announcement through
 * LanDiscoveryService until it appears in the snapshot and leaves it again. init() starts a
 * message bus for each test and keeps its address; the daemon and the publisher get that address
 * from sandboxEnvironment(), so they meet the browser on the same bus. cleanup() then ends the
 * processes, also after a skip or a failure.
 */
#include "features/lan_discovery/data/lan_discovery_service.h"
#include "platform/dns_sd/avahi_service_browser.h"
#include "test_main/olvarin_test.h"

#include <QCoroTask>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QString findTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    // Daemons and network tools often lie in sbin directories, which an ordinary user's PATH may
    // lack.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    return path;
}

// Turns a task's outcome into a value to compare: the code of a DnsSdError, or an empty string on
// success. Other exceptions pass through to the caller.
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const DnsSdError &error) {
        co_return error.code();
    }
    co_return QString();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // In a helper, QVERIFY marks the test as failed but returns only from the helper; the caller
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// A private system bus with an Avahi daemon in a network namespace of its own (loopback only),
// so that nothing is announced to or heard from the real network.
class TestAvahiServiceBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString dbusDaemon = findTool("dbus-daemon");
        if (dbusDaemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        const QString socket = m_dir.filePath("bus");
        writeFile(m_dir.filePath("bus.conf"),
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>system</type><listen>unix:path="
                      + socket.toUtf8()
                      + "</listen>"
                        "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
                        "<allow eavesdrop=\"true\"/></policy></busconfig>\n");
        // --nofork keeps the daemon as the direct child, so that cleanup() can end it;
        // --print-address writes the address to standard output, where it is read below.
        m_dbus.start(dbusDaemon, {"--config-file=" + m_dir.filePath("bus.conf"), "--nofork", "--print-address"});
        QVERIFY(m_dbus.waitForStarted(5000));
        // Waits for a whole line, so that a half-written address is never taken.
        QTRY_VERIFY_WITH_TIMEOUT(m_dbus.canReadLine(), 5000);
        m_address = QString::fromUtf8(m_dbus.readLine()).trimmed();
        // Connections are kept by name: while "avahi-sandbox" exists, connectToBus() hands back
        // the old connection, whatever the address. cleanup() must therefore drop the name before
        // the next test's bus comes up.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, "avahi-sandbox"));
        QVERIFY(m_bus->isConnected());
    }

    void cleanup()
    {
        // The connection closes only when its last handle is gone, so this one goes before the
        // name is released.
        m_bus.reset();
        QDBusConnection::disconnectFromBus("avahi-sandbox");
        // In reverse order of starting, so that the publisher and the Avahi daemon can still reach
        // the bus while they shut down.
        for (QProcess *process : {&m_publisher, &m_avahi, &m_dbus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                // Waits again after the kill: the QProcess members are shared by the tests and can
                // only be started anew once they have finished.
                process->waitForFinished(3000);
            }
        }
    }

    void withoutTheDaemonTheBrowserSaysWhy()
    {
        // The bus is up but nobody owns Avahi's name on it, which is a different failure from
        // having no bus at all, as below.
        AvahiServiceBrowser browser("_olvarin._tcp", *m_bus);
        QCOMPARE(QCoro::waitFor(failureOf(browser.ready())), QStringLiteral("lan_daemon_missing"));

        AvahiServiceBrowser unconnected("_olvarin._tcp", QDBusConnection("no-such-connection"));
        QCOMPARE(QCoro::waitFor(failureOf(unconnected.ready())), QStringLiteral("lan_unsupported"));
        QCOMPARE(QCoro::waitFor(failureOf(unconnected.start())), QStringLiteral("lan_unsupported"));
    }

    void findsAndLosesAnAnnouncedServer()
    {
        startAvahi();
        // A QSKIP or QVERIFY inside startAvahi() leaves only that function. A skip does not count
        // as a failure, so the process state is checked as well.
        if (QTest::currentTestFailed() || m_avahi.state() != QProcess::Running)
            return;

        m_publisher.setProcessEnvironment(sandboxEnvironment());
        // Name, type and port, then the TXT entries. "https=TRUE" must be read as true despite its
        // capitals, and "ignored", an entry without a value, must not disturb the others.
        m_publisher.start(findTool("avahi-publish-service"), {"Olvarin Test", "_olvarin._tcp", "8443", "https=TRUE",
                                                              "mode=server", "version=1.2", "ignored"});
        QVERIFY(m_publisher.waitForStarted(5000));

        // A copy is another handle to the same connection, so the factory does not depend on
        // m_bus.
        QDBusConnection bus = *m_bus;
        LanDiscoveryService service(
            [bus](const QString &type) { return std::make_unique<AvahiServiceBrowser>(type, bus); });
        QCoro::waitFor(service.start());
        QVERIFY(service.isRunning());

        QTRY_COMPARE_WITH_TIMEOUT(service.snapshot().size(), 1, 10000);
        const DiscoveredServer server = service.snapshot().first();
        QCOMPARE(server.name, QStringLiteral("Olvarin Test"));
        QCOMPARE(server.port, 8443);
        // The host part comes from the machine's own name, so only its ending can be known here.
        QVERIFY2(server.host.endsWith(".local"), qPrintable(server.host));
        QVERIFY(server.https);
        QCOMPARE(server.mode, QStringLiteral("server"));
        QCOMPARE(server.version, QStringLiteral("1.2"));
        QCOMPARE(server.url(), "https://" + server.host + ":8443");

        // An announcement lasts as long as its publisher's bus connection, so ending the process
        // withdraws it.
        m_publisher.terminate();
        QVERIFY(m_publisher.waitForFinished(3000));
        QTRY_VERIFY_WITH_TIMEOUT(service.snapshot().isEmpty(), 8000);

        QCOMPARE(QCoro::waitFor(failureOf(service.stop())), QString());
        QVERIFY(!service.isRunning());
    }

private:
    QProcessEnvironment sandboxEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
        return env;
    }

    void startAvahi()
    {
        const QString unshare = findTool("unshare");
        const QString ip = findTool("ip");
        const QString avahiDaemon = findTool("avahi-daemon");
        if (unshare.isEmpty() || ip.isEmpty())
            QSKIP("unshare or ip (iproute2) is not installed");
        if (avahiDaemon.isEmpty() || findTool("avahi-publish-service").isEmpty())
            QSKIP("avahi-daemon or avahi-utils is not installed");

        writeFile(m_dir.filePath("avahi.conf"),
                  "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                  "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        // Loopback only, made multicast-capable so that Avahi uses it; a tmpfs on /run keeps the
        // daemon's pid file and socket out of the real one.
        const QString script =
            QStringLiteral(
                "set -e; '%1' link set lo up; '%1' link set lo multicast on; mount -t tmpfs tmpfs /run; "
                "mkdir -p /run/avahi-daemon; exec '%2' --no-drop-root --no-chroot --no-rlimits --no-proc-title -f '%3'")
                .arg(ip, avahiDaemon, m_dir.filePath("avahi.conf"));
        QStringList args{"--net", "--mount"};
        // An ordinary user needs a user namespace that maps them to root, or creating the other
        // namespaces, setting up the link and mounting would be denied.
        if (geteuid() != 0)
            args << "--map-root-user";
        // unshare, sh and the daemon replace one another by exec, so m_avahi's process is the
        // daemon itself and terminate() reaches it.
        args << "sh"
             << "-c" << script;
        m_avahi.setProcessEnvironment(sandboxEnvironment());
        m_avahi.start(unshare, args);
        QVERIFY(m_avahi.waitForStarted(5000));

        QElapsedTimer clock;
        clock.start();
        // Ends when the name appears, the process exits or ten seconds pass. qWait() runs the
        // event loop meanwhile, which lets m_avahi notice an exit.
        while (clock.elapsed() < 10000 && m_avahi.state() == QProcess::Running
               && !m_bus->interface()->isServiceRegistered("org.freedesktop.Avahi")) {
            QTest::qWait(100);
        }
        // With "set -e" a denied setup step ends the script, so an early exit is taken as a limit
        // of this machine and skipped; a daemon that runs but never registers is a failure.
        if (m_avahi.state() != QProcess::Running) {
            const QByteArray why = m_avahi.readAllStandardError().trimmed();
            QSKIP(qPrintable("cannot run avahi-daemon in a network namespace here: " + why));
        }
        QVERIFY2(m_bus->interface()->isServiceRegistered("org.freedesktop.Avahi"),
                 "avahi-daemon did not register on the bus");
    }

    // Declared first and so destroyed last, after the processes that use the files in it.
    QTemporaryDir m_dir;
    QProcess m_dbus;
    QProcess m_avahi;
    QProcess m_publisher;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

OLVARIN_TEST_GUILESS(TestAvahiServiceBrowser)
#include "tst_avahi_service_browser.moc"
