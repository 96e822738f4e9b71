#include "platform/instance/local_instance_guard.h"
#include "support/fake_clock.h"
#include "test_main/olvarin_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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

// Limits that let a test wait for what is bound to happen (an answer) as long as it takes, and
// give up on what never comes at once.
HandOverLimits patientForAnswers()
{
    HandOverLimits limits;
    limits.answerWaitMs = 600000;
    return limits;
}

HandOverLimits quickToGiveUp()
{
    HandOverLimits limits;
    limits.connectAttempts = 2;
    limits.connectWaitMs = 10;
    limits.answerWaitMs = 100;
    return limits;
}

int stillConnected(const QList<std::shared_ptr<QLocalSocket>> &sockets)
{
    int connected = 0;
    for (const auto &socket : sockets)
        connected += socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
    return connected;
}

} // namespace

class TestLocalInstanceGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without a runtime directory unless a test sets one: the socket then goes to the profile.
    void init() { qunsetenv("XDG_RUNTIME_DIR"); }

    // A second start of a profile is refused and asks the first to show itself, each time; a
    // start of another profile is not; once the first has ended, the next start is first.
    void oneCopyPerProfile()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        auto first = std::make_unique<LocalInstanceGuard>(profile, nullptr, patientForAnswers());
        QCOMPARE(first->claim(), InstanceGuard::Claim::First);
        QSignalSpy raised(first.get(), &InstanceGuard::raiseRequested);

        LocalInstanceGuard second(profile, nullptr, patientForAnswers());
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 1);
        LocalInstanceGuard third(profile, nullptr, patientForAnswers());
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

        LocalInstanceGuard guard(profile, nullptr, patientForAnswers());
        QCOMPARE(guard.claim(), InstanceGuard::Claim::First);
        QSignalSpy raised(&guard, &InstanceGuard::raiseRequested);
        LocalInstanceGuard second(profile, nullptr, patientForAnswers());
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 1);
    }

    // Without a runtime directory the socket does not go to the shared temporary folder, where
    // another user could take its name first and hear the next start's request: it lies in a
    // directory of this user's alone, and a file of another owner under the old name is left be.
    void theSocketStaysOutOfTheSharedTemporaryFolder()
    {
        QTemporaryDir home;
        QTemporaryDir shared;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QByteArray previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        const auto restoreTmp = qScopeGuard([&] { qputenv("TMPDIR", previousTmp); });
        const QString profile = home.filePath(QStringLiteral("profile"));
        QVERIFY(QDir().mkpath(profile));

        // The name such a socket had, taken by someone else (as root: by "nobody").
        const QString canonical = QFileInfo(profile).canonicalFilePath();
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
        const QString taken =
            QDir(shared.path()).filePath(QStringLiteral("olvarin-%1-%2").arg(QString::number(::getuid()), hash));
        QFile planted(taken);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.close();
        const bool foreign = ::getuid() == 0 && ::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0;

        LocalInstanceGuard first(profile, nullptr, patientForAnswers());
        QCOMPARE(first.claim(), InstanceGuard::Claim::First);
        QCOMPARE(first.errorText(), QString());
        QSignalSpy raised(&first, &InstanceGuard::raiseRequested);
        LocalInstanceGuard second(profile, nullptr, patientForAnswers());
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QTRY_COMPARE(raised.count(), 1);

        QVERIFY(QFileInfo::exists(taken));
        if (foreign)
            QCOMPARE(QFileInfo(taken).ownerId(), 65534u);
        QCOMPARE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{QFileInfo(taken).fileName()});
        const QString socketDir = QFileInfo(LocalInstanceGuard::socketPath(profile)).absolutePath();
        struct stat info
        {
        };
        QVERIFY(::lstat(QFile::encodeName(socketDir).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::getuid());
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    // Connections that say nothing are closed once their time is up, and no more than a few wait
    // at once: the rest are closed as they come. A later start still gets through afterwards.
    void silentConnectionsAreClosedAndCapped()
    {
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        auto clock = std::make_shared<FakeClock>();
        HandOverLimits limits = patientForAnswers();
        limits.maxWaiting = 3;
        limits.idleLimit = std::chrono::seconds(2);
        LocalInstanceGuard first(profile, nullptr, limits, clock);
        QCOMPARE(first.claim(), InstanceGuard::Claim::First);
        QSignalSpy raised(&first, &InstanceGuard::raiseRequested);

        QList<std::shared_ptr<QLocalSocket>> silent;
        for (int i = 0; i < 6; ++i) {
            silent << std::make_shared<QLocalSocket>();
            silent.constLast()->connectToServer(LocalInstanceGuard::socketPath(profile));
            QVERIFY(silent.constLast()->waitForConnected(60000));
        }
        QTRY_COMPARE(stillConnected(silent), 3);
        QCOMPARE(clock->activeTimers(), 3);

        clock->advance(std::chrono::milliseconds(1999));
        QCOMPARE(clock->activeTimers(), 3);
        clock->advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(stillConnected(silent), 0);
        QCOMPARE(clock->activeTimers(), 0);

        LocalInstanceGuard second(profile, nullptr, patientForAnswers());
        QCOMPARE(second.claim(), InstanceGuard::Claim::HandedOver);
        QCOMPARE(raised.count(), 1);
    }

    // A later start that cannot reach the copy holding the profile (its socket is gone, or it does
    // not answer) does not open the profile and says it could not be reached.
    void aCopyThatCannotBeReachedIsReported_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::newRow("socket gone") << false;
        QTest::newRow("copy does not answer") << true;
    }

    void aCopyThatCannotBeReachedIsReported()
    {
        QFETCH(bool, hung);
        QTemporaryDir home;
        const QString profile = home.filePath(QStringLiteral("profile"));
        QVERIFY(QDir().mkpath(profile));
        const QString socket = LocalInstanceGuard::socketPath(profile);
        std::unique_ptr<LocalInstanceGuard> first;
        QLockFile lock(LocalInstanceGuard::lockFilePath(profile));
        QLocalServer mute;
        if (hung) {
            // A copy that holds the profile and takes connections but never reads them.
            QVERIFY(QDir().mkpath(QFileInfo(socket).absolutePath()));
            QVERIFY(QFile::setPermissions(QFileInfo(socket).absolutePath(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            QVERIFY(lock.tryLock(0));
            QVERIFY(mute.listen(socket));
        } else {
            first = std::make_unique<LocalInstanceGuard>(profile, nullptr, patientForAnswers());
            QCOMPARE(first->claim(), InstanceGuard::Claim::First);
            QVERIFY(QFile::remove(socket));
        }

        LocalInstanceGuard second(profile, nullptr, quickToGiveUp());
        QCOMPARE(second.claim(), InstanceGuard::Claim::Unreachable);
        QVERIFY(!second.errorText().isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestLocalInstanceGuard)
#include "tst_local_instance_guard.moc"
