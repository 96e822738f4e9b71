// The real program started twice on one profile: the second start asks the running copy to show
// itself and ends with 0 before it opens anything of the profile, so that one copy alone writes
// its offline store.

#include "platform/instance/local_instance_guard.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Reads the process's output, its log lines included, until a line holds `text`; false when it
// ends first.
bool waitForLogLine(QProcess &process, const QByteArray &text, QByteArray &seen)
{
    while (!seen.contains(text)) {
        if (process.state() != QProcess::Running && process.bytesAvailable() == 0)
            return false;
        if (!process.waitForReadyRead(-1) && process.bytesAvailable() == 0)
            return false;
        seen += process.readAll();
    }
    return true;
}

// The program's folders in `home`, the runtime directory among them, no display and no Secret
// Service: a first copy stops at the message saying so, and nothing of the desktop's own keyring
// is touched.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    for (const char *dir : {"data", "config", "cache", "runtime"})
        QDir().mkpath(home.filePath(QLatin1String(dir)));
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "olvarin.Olvarin.info=true");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarin-test-bus");
    return environment;
}

} // namespace

class TestSecondStartHandsOver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSecondStartRaisesTheFirstAndEnds()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment environment = isolatedEnvironment(home);
        const QString profile = home.filePath("data/Olvarin");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(OLVARIN_EXECUTABLE), {});
        QVERIFY(first.waitForStarted(-1));
        // The first copy holds the profile once its lock is there; a later start that finds it
        // waits for the copy's socket.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(LocalInstanceGuard::lockFilePath(profile)) || first.state() != QProcess::Running, 120000);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(OLVARIN_EXECUTABLE), {});
        QVERIFY(second.waitForFinished(-1));
        const QByteArray secondLog = second.readAllStandardError();
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(secondLog.contains("open in a running copy, which was asked to show itself"), secondLog.constData());

        QByteArray firstLog;
        QVERIFY2(waitForLogLine(first, "asked this copy to show itself", firstLog), firstLog.constData());
        QCOMPARE(first.state(), QProcess::Running);
        // Still the one copy on the profile: a third start is handed over as well.
        QProcess third;
        third.setProcessEnvironment(environment);
        third.start(QStringLiteral(OLVARIN_EXECUTABLE), {});
        QVERIFY(third.waitForFinished(-1));
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(third.readAllStandardError().contains("open in a running copy"));

        first.kill();
        QVERIFY(first.waitForFinished(-1));
    }

    // The running copy hangs: a later start does not open the profile, and instead of ending
    // without a word it says that Olvarin runs but could not be brought to the front.
    void aSecondStartSaysWhenTheFirstDoesNotAnswer()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment environment = isolatedEnvironment(home);

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(OLVARIN_EXECUTABLE), {});
        QVERIFY(first.waitForStarted(-1));
        // It hears later starts once its socket is in the runtime directory.
        const QDir runtime(home.filePath("runtime"));
        QTRY_VERIFY_WITH_TIMEOUT(!runtime.entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty()
                                     || first.state() != QProcess::Running,
                                 120000);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);

        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(OLVARIN_EXECUTABLE), {});
        QVERIFY(second.waitForStarted(-1));
        QByteArray secondLog;
        const bool said = waitForLogLine(second, "open in a running copy that could not be reached", secondLog);
        // Still up: the box that says so waits to be closed.
        const bool showing = second.state() == QProcess::Running;
        second.kill();
        second.waitForFinished(-1);
        ::kill(pid_t(first.processId()), SIGCONT);
        first.kill();
        first.waitForFinished(-1);
        QVERIFY2(said, secondLog.constData());
        QVERIFY(showing);
    }
};

OLVARIN_TEST_GUILESS(TestSecondStartHandsOver)
#include "tst_second_start_hands_over.moc"
