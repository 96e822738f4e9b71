/*
 * Tests how an installed remote-access program is found, using empty files in a temporary folder
 * and a scripted "which". A stored custom path decides alone; otherwise the known locations are
 * tried in order before the answer of "which" counts. Most of the tests call the service directly
 * through DetectionEnv, while two go through a ProviderContainer to see the notifier's list and
 * its states. FakeWhich and the planted files have to be in place before the detection they are
 * meant to influence.
 */
#include "core/errors.h"
#include "core/services/app_detection_service.h"
#include "core/services/app_install_notifier.h"
#include "platform/program/program_runner.h"
#include "support/await_task.h"
#include "support/fake_which.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The order of the members matters: the initialiser of detection uses storage, runner and
// installs, so they must stand above it. It is also destroyed before them.
struct DetectionEnv
{
    TestStorage storage;
    SystemProgramRunner runner;
    // The known locations lie below this folder, so a copy really installed on the machine is not
    // found there by accident.
    QTemporaryDir installs;
    // anydesk has two known places, teamviewer one; supremo none.
    AppDetectionService detection{
        *storage.storage,
        runner,
        {{QStringLiteral("anydesk"),
          {installs.filePath(QStringLiteral("usr/bin/anydesk")), installs.filePath(QStringLiteral("opt/anydesk"))}},
         {QStringLiteral("teamviewer"), {installs.filePath(QStringLiteral("tv"))}}}};

    // A container whose detection is this one.
    std::vector<Override> overrides()
    {
        return {secureStorageProvider.overrideWithValue(storage.storage),
                appDetectionServiceProvider.overrideWith([this](Ref &) {
                    // The empty deleter leaves ownership with this struct; the default one would
                    // delete a member. The struct must therefore outlive the container, which is
                    // why tests declare it first.
                    return std::shared_ptr<AppDetectionService>(&detection, [](AppDetectionService *) {});
                })};
    }
    AppInstallStatus detect(const QString &scheme) { return awaitTask(detection.detect(scheme)); }
    QString install(const QString &relative)
    {
        const QString path = installs.filePath(relative);
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.close();
        // The file is empty; the executable bit is what makes it count as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

} // namespace

class TestAppDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whichAnswers_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("path");
        // The script answers only if the scheme arrives as first argument, and the spaces around
        // the path must be trimmed off.
        QTest::newRow("prints a path") << QByteArray(
            "[ \"$1\" = supremo ] && echo '  /opt/supremo/Supremo  ' && exit 0\nexit 1")
                                       << true << "/opt/supremo/Supremo";
        // Success alone is not enough: output that is blank after trimming counts as not found.
        QTest::newRow("exit 0, prints nothing") << QByteArray("echo '   '\nexit 0") << false << "";
        // The exit code outweighs the output, so a printed path is dropped when "which" reports
        // failure.
        QTest::newRow("prints a path but fails") << QByteArray("echo /usr/bin/supremo\nexit 1") << false << "";
    }
    void whichAnswers()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, installed);
        QFETCH(QString, path);
        FakeWhich which;
        which.script(script);
        DetectionEnv env;
        const AppInstallStatus status = env.detect(QStringLiteral("supremo"));
        QCOMPARE(status.scheme, QStringLiteral("supremo"));
        QCOMPARE(status.installed, installed);
        QCOMPARE(status.detectedPath, path.isEmpty() ? std::nullopt : std::optional<QString>(path));
        QCOMPARE(status.effectivePath(), status.detectedPath);
        QVERIFY(!status.hasCustomPath());
    }

    // A "which" that never ends is given up after 3 seconds; the event loop keeps running all
    // the while, and the four detections wait for it side by side, not one after the other.
    void hangingWhichIsAbandoned()
    {
        FakeWhich which;
        // With exec the shell becomes the sleep, so ending the process ends the sleep too.
        // Otherwise a child could live on and hold the output open.
        which.script("exec sleep 30");
        DetectionEnv env;
        ProviderContainer container(env.overrides());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(100);
        QElapsedTimer clock;
        clock.start();
        const AppInstallStatuses statuses = awaitTask(container.future(appInstallStatusProvider));
        const qint64 took = clock.elapsed();
        // The lower bound leaves 100 ms for coarse timers. Just two waits of 3 seconds one after
        // the other would take 6000 ms, so the upper bound proves that they overlap.
        QVERIFY2(took >= 2900 && took < 6000, qPrintable(QString::number(took)));
        // At 100 ms a tick, 3 seconds give about 30; 20 leaves room for a slow machine, while a
        // blocked loop would give hardly any.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(statuses.size(), 4);
        // Giving up is not an error: the future completes, and each scheme is reported as not
        // installed.
        for (const AppInstallStatus &status : statuses) {
            QVERIFY(!status.installed);
            QCOMPARE(status.detectedPath, std::nullopt);
        }
    }

    void whichThatCannotStartCountsAsNotFound()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        // An empty folder as the whole PATH, so that no "which" can be found to start.
        qputenv("PATH", empty.path().toUtf8());
        DetectionEnv env;
        const AppInstallStatus status = env.detect(QStringLiteral("supremo"));
        // Restored before the check, because a failing QVERIFY returns at once and would leave the
        // later tests without a PATH.
        qputenv("PATH", oldPath);
        QVERIFY(!status.installed);
    }

    void knownLocationsInOrder()
    {
        FakeWhich which;
        // This "which" has an answer for every scheme, so a result below installs proves that the
        // known locations go first.
        which.script("echo /from/which\nexit 0");
        DetectionEnv env;
        // Only the second place exists at first, so the missing first one is passed over. Once
        // both exist, the first wins.
        const QString second = env.install(QStringLiteral("opt/anydesk"));
        QCOMPARE(env.detect(QStringLiteral("anydesk")).detectedPath, std::optional<QString>(second));
        const QString first = env.install(QStringLiteral("usr/bin/anydesk"));
        QCOMPARE(env.detect(QStringLiteral("anydesk")).detectedPath, std::optional<QString>(first));
        // A bundle is a directory: it counts as well.
        QDir().mkpath(env.installs.filePath(QStringLiteral("tv")));
        QVERIFY(env.detect(QStringLiteral("teamviewer")).installed);
        // Nothing known for supremo: "which" decides.
        QCOMPARE(env.detect(QStringLiteral("supremo")).detectedPath, std::optional<QString>("/from/which"));
    }

    void customPathStandsAlone()
    {
        FakeWhich which;
        which.script("echo /from/which\nexit 0");
        DetectionEnv env;
        // Both a known location and "which" could supply a program here, so a "not installed"
        // result can only come from the custom path.
        env.install(QStringLiteral("usr/bin/anydesk"));
        // Chosen when the program was there; it has moved since.
        const QString gone = env.installs.filePath(QStringLiteral("moved/AnyDesk"));
        // Written straight to the storage, since setCustomPath refuses a file that does not exist.
        env.storage.setSetting(QStringLiteral("app_path_anydesk"), gone);

        AppInstallStatus status = env.detect(QStringLiteral("anydesk"));
        QVERIFY(!status.installed); // the known location is not looked at
        QCOMPARE(status.customPath, std::optional<QString>(gone));
        QCOMPARE(status.detectedPath, std::nullopt);
        // The chosen path stays the effective one even while nothing is there; it is not swapped
        // for another program.
        QCOMPARE(status.effectivePath(), std::optional<QString>(gone));
        QVERIFY(status.hasCustomPath());

        env.install(QStringLiteral("moved/AnyDesk"));
        // Nothing was stored again: each detection looks at the file afresh, so the same path
        // counts once the file is back.
        QVERIFY(env.detect(QStringLiteral("anydesk")).installed);
        // A file that the launcher would not start is no installed program.
        QVERIFY(QFile::setPermissions(gone, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!env.detect(QStringLiteral("anydesk")).installed);
    }

    void onlyAnExecutableFileIsStored_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("code");
        // The leading space also tells the test below to put spaces around the full path.
        QTest::newRow("program, typed with spaces") << " bin/anydesk  "
                                                    << "";
        QTest::newRow("missing") << "bin/gone"
                                 << "app_path_missing";
        // A folder counts at a known location, but it cannot be chosen as a custom path.
        QTest::newRow("folder") << "bin"
                                << "app_path_not_a_file";
        QTest::newRow("not executable") << "bin/readme"
                                        << "app_path_not_executable";
    }
    void onlyAnExecutableFileIsStored()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, code);
        DetectionEnv env;
        const QString before = env.install(QStringLiteral("before/anydesk"));
        // A valid path is stored first, so that a refused one can be seen to leave the old value
        // in place.
        awaitTask(env.detection.setCustomPath(QStringLiteral("anydesk"), before));
        const QString program = env.install(QStringLiteral("bin/anydesk"));
        QVERIFY(QFile::setPermissions(env.install(QStringLiteral("bin/readme")), QFile::ReadOwner));
        // The spaces must surround the absolute path, not end up inside it: " bin/anydesk  " is
        // trimmed, joined to the folder and padded again.
        const QString path = chosen.startsWith(QLatin1Char(' '))
                                 ? QLatin1Char(' ') + env.installs.filePath(chosen.trimmed()) + QStringLiteral("  ")
                                 : env.installs.filePath(chosen);
        // Stays empty when nothing is thrown, which matches the empty code of the row that
        // succeeds.
        QString failure;
        try {
            awaitTask(env.detection.setCustomPath(QStringLiteral("anydesk"), path));
        } catch (const CodedException &e) {
            failure = e.code();
        }
        QCOMPARE(failure, code);
        // On success the trimmed path is stored, without the spaces typed around it; after a
        // refusal the earlier path remains.
        QCOMPARE(env.storage.setting(QStringLiteral("app_path_anydesk")),
                 std::optional<QString>(code.isEmpty() ? program : before));
    }

    void blankCustomPathDeletesTheKey_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("spaces") << std::optional<QString>("   ");
        QTest::newRow("empty") << std::optional<QString>("");
        QTest::newRow("none") << std::optional<QString>();
    }
    // Spaces, empty text and no value at all each remove the custom path, after which detection
    // goes back to the known locations.
    void blankCustomPathDeletesTheKey()
    {
        QFETCH(std::optional<QString>, path);
        FakeWhich which;
        which.script("exit 1");
        DetectionEnv env;
        const QString known = env.install(QStringLiteral("usr/bin/anydesk"));
        // A path that leads nowhere hides the program at the known location, so finding it later
        // shows that the key is really gone.
        env.storage.setSetting(QStringLiteral("app_path_anydesk"), QStringLiteral("/nowhere"));
        QVERIFY(!env.detect(QStringLiteral("anydesk")).installed);
        awaitTask(env.detection.setCustomPath(QStringLiteral("anydesk"), path));
        QCOMPARE(env.storage.setting(QStringLiteral("app_path_anydesk")), std::nullopt);
        const AppInstallStatus status = env.detect(QStringLiteral("anydesk"));
        QCOMPARE(status.detectedPath, std::optional<QString>(known));
        QCOMPARE(status.customPath, std::nullopt);
    }

    // The notifier: the four schemes in their order; a refresh goes through loading, a new
    // custom path does not.
    void notifierStates()
    {
        FakeWhich which;
        which.script("exit 1");
        DetectionEnv env;
        ProviderContainer container(env.overrides());
        const AppInstallStatuses first = awaitTask(container.future(appInstallStatusProvider));
        QStringList order;
        for (const AppInstallStatus &status : first)
            order << status.scheme;
        // The order is fixed and does not depend on the known locations, which DetectionEnv gives
        // for only two of the four.
        QCOMPARE(order, QStringList({"anydesk", "teamviewer", "supremo", "rdp"}));

        QStringList seen;
        // Subscribed after the first load, and the value already present is not reported, so seen
        // holds only what the calls below cause.
        ProviderSubscription sub = container.listen(appInstallStatusProvider,
                                                    [&seen](const AsyncValue<AppInstallStatuses> &v) {
                                                        // Loading is asked about first, so a state that is
                                                        // loading is noted as such even if it should still
                                                        // carry a value.
                                                        seen << (v.isLoading()  ? QStringLiteral("loading")
                                                                 : v.hasValue() ? QStringLiteral("value")
                                                                                : QStringLiteral("error"));
                                                    });
        const QString program = env.install(QStringLiteral("custom/tv"));
        awaitTask(
            container.read(appInstallStatusProvider.notifier).setCustomPath(QStringLiteral("teamviewer"), program));
        // One new value and no loading state in between, so whatever shows the list can keep it in
        // place while a path is changed.
        QCOMPARE(seen, QStringList({"value"}));
        const AppInstallStatuses withPath = container.read(appInstallStatusProvider).value();
        QVERIFY(statusFor(withPath, QStringLiteral("teamviewer"))->installed);
        QCOMPARE(statusFor(withPath, QStringLiteral("teamviewer"))->effectivePath(), std::optional<QString>(program));

        // Emptied so that the states of the refresh are not mixed with the one from setCustomPath.
        seen.clear();
        awaitTask(container.read(appInstallStatusProvider.notifier).refresh());
        QCOMPARE(seen, QStringList({"loading", "value"}));
    }
};

OLVARIN_TEST_GUILESS(TestAppDetection)
#include "tst_app_detection.moc"
