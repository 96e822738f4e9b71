#include "platform/instance/local_instance_guard.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A lock file as a copy that was killed leaves it: written the way the toolkit writes its own,
// naming a process that no longer runs.
bool leaveLockOfAKilledCopy(const QString &lockPath, const QString &probePath)
{
    QLockFile probe(probePath);
    if (!probe.tryLock(0))
        return false;
    QFile probeFile(probePath);
    if (!probeFile.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = probeFile.readAll().split('\n');
    probeFile.close();
    probe.unlock();

    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    if (!gone.waitForStarted())
        return false;
    const qint64 pid = gone.processId();
    if (!gone.waitForFinished())
        return false;
    lines[0] = QByteArray::number(pid);
    QFile lock(lockPath);
    return lock.open(QIODevice::WriteOnly) && lock.write(lines.join('\n')) > 0;
}

} // namespace

class TestLocalInstanceGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A second start of a profile is refused and asks the first to show itself, each time; a
    // start of another profile is not; once the first has ended, the next start is first.
    void oneCopyPerProfile()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        auto first = std::make_unique<LocalInstanceGuard>(profile);
        QCOMPARE(first->claim(), InstanceGuard::Claim::First);
        QSignalSpy raised(first.get(), &InstanceGuard::raiseRequested);

        LocalInstanceGuard second(profile);
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 1);
        LocalInstanceGuard third(profile);
        QCOMPARE(third.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 2);

        LocalInstanceGuard otherProfile(home.filePath(QStringLiteral("other")));
        QCOMPARE(otherProfile.claim(), InstanceGuard::Claim::First);
        QCOMPARE(raised.count(), 2);

        first.reset();
        LocalInstanceGuard next(profile);
        QCOMPARE(next.claim(), InstanceGuard::Claim::First);
    }

    // A copy killed with SIGKILL leaves its lock behind: it does not keep the profile closed.
    void aLockLeftByAKilledCopyDoesNotBlock()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        QVERIFY(QDir().mkpath(profile));
        QVERIFY(leaveLockOfAKilledCopy(LocalInstanceGuard::lockFilePath(profile), home.filePath("probe.lock")));

        LocalInstanceGuard guard(profile);
        QCOMPARE(guard.claim(), InstanceGuard::Claim::First);
        QSignalSpy raised(&guard, &InstanceGuard::raiseRequested);
        LocalInstanceGuard second(profile);
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 1);
    }
};

OLVARIN_TEST_GUILESS(TestLocalInstanceGuard)
#include "tst_local_instance_guard.moc"
