/*
 * Runs the start-up work that follows the first frame against a provider container and checks its
 * order, its failure handling and its effect on real files. The first three tests use a harness
 * whose overridden providers, duties and wipe gate append a word to one shared log, so the log's
 * order is the order of the calls. The last two tests call the default duties on temporary folders
 * instead. They must redirect the XDG variables before any path or preference is looked up, or the
 * user's own files would be touched.
 */
#include "shell/after_first_frame.h"

#include "core/config/server_config_notifier.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "platform/preferences/preferences_store.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Stands in for the wipe check. It logs the call and notes whether the server configuration
// already had a value at that moment, which the log alone cannot show.
class RecordingGate : public RemoteWipeGate
{
public:
    explicit RecordingGate(QStringList &log) : m_log(log) {}
    QCoro::Task<bool> checkAndExecute() override
    {
        m_log << QStringLiteral("wipe");
        configLoadedWhenChecked = container && container->read(serverConfigProvider).hasValue();
        // The function is a coroutine, so the exception is kept in the returned task and reaches
        // whoever awaits it, not the plain caller.
        if (fail)
            throw std::runtime_error("status request exploded");
        co_return false;
    }
    ProviderContainer *container = nullptr;
    bool configLoadedWhenChecked = false;
    bool fail = false;

private:
    QStringList &m_log;
};

// Member order matters: the container goes first on destruction, while the gate, the log and the
// storage it uses still exist.
struct Harness
{
    TestStorage store;
    QStringList log;
    std::shared_ptr<RecordingGate> gate = std::make_shared<RecordingGate>(log);
    std::unique_ptr<ProviderContainer> container;

    Harness()
    {
        // The overrides capture this harness, so it must stay where it was built. Each logs its
        // word when the provider's function runs, not when it is registered.
        container = std::make_unique<ProviderContainer>(withFeatureWiring(std::vector<Override>{
            secureStorageProvider.overrideWithValue(store.storage), remoteWipeGateProvider.overrideWithValue(gate),
            onboardingDoneProvider.overrideWith([this](Ref &) -> QCoro::Task<bool> {
                log << QStringLiteral("onboarding");
                co_return true;
            }),
            vaultModeProvider.overrideWith([this](Ref &) -> QCoro::Task<std::optional<VaultMode>> {
                log << QStringLiteral("mode");
                co_return std::nullopt;
            })}));
        // Set afterwards because the container needs the gate for its override before it exists
        // itself.
        gate->container = container.get();
    }
    AfterFirstFrameDuties duties()
    {
        return {[this] { log << QStringLiteral("evict"); }, [this] { log << QStringLiteral("clean"); },
                [this] { log << QStringLiteral("copies"); }};
    }
};

} // namespace

class TestAfterFirstFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsEachDutyInOrderAndChecksForAWipeOnceTheServerIsKnown()
    {
        Harness h;
        runAfterFirstFrame(*h.container, h.duties());
        // Compared without running the event loop, so the five entries must be there when the call
        // returns. The wipe may take longer and is waited for below.
        QCOMPARE(h.log.mid(0, 5), (QStringList{"onboarding", "mode", "evict", "clean", "copies"}));
        QTRY_COMPARE(h.log.size(), 6);
        QCOMPARE(h.log.last(), QStringLiteral("wipe"));
        QVERIFY(h.gate->configLoadedWhenChecked);
    }

    void aFailingWipeCheckIsContained()
    {
        Harness h;
        h.gate->fail = true;
        runAfterFirstFrame(*h.container, h.duties());
        QTRY_VERIFY(h.log.contains(QStringLiteral("wipe")));
        // Leaves the event loop time to run, so an exception that escaped the task after the log
        // entry would still fail this test.
        QTest::qWait(10);
    }

    void aContainerEndingWhileTheCheckWaitsIsSafe()
    {
        Harness h;
        // The gate must not read a container that the test is about to destroy; null makes it skip
        // that read.
        h.gate->container = nullptr;
        runAfterFirstFrame(*h.container, h.duties());
        h.container.reset(); // the check may still wait for the configuration here
        QTest::qWait(20);
    }

    void realEvictionDeletesExpiredIconsOfTheUserCache()
    {
        QTemporaryDir cacheHome;
        // QStandardPaths takes the cache folder from this variable, so it has to be set before the
        // path is asked for below.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
        const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/favicons_v3");
        QVERIFY(cache.mkpath("."));
        QFile old(cache.filePath("old.example.ico"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("icon");
        // Flushed before the time is set, since a buffered write reaching the disk later would
        // make the file new again.
        QVERIFY(old.flush());
        QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
        old.close();
        defaultAfterFirstFrameDuties().evictFavicons();
        QTRY_VERIFY(!QFile::exists(old.fileName()));
    }

    // Whole vault copies that interrupted backups and restores left beside the local vault go,
    // the one a process killed a moment before this start wrote too: one copy of the application
    // runs per profile, so none is another's at work. Everything else stays.
    void realCleanUpWipesLeftVaultCopies()
    {
        QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        // The clean-up reads the preferences for backup copies; they must not be the user's.
        QTemporaryDir configHome;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        const QString dbPath = LocalVaultDb::defaultPath();
        QVERIFY(QDir().mkpath(QFileInfo(dbPath).absolutePath()));
        // Each call gives a fresh name even for the same vault, so this copy and the recent one
        // are two files. The upload copy is named after a copy, to cover nested names.
        const QString restoreCopy = standaloneVaultCopyPath(dbPath);
        const QString uploadCopy = standaloneVaultCopyPath(standaloneVaultCopyPath(dbPath));
        const QString recentCopy = standaloneVaultCopyPath(dbPath);
        const QDir dir = QFileInfo(dbPath).dir();
        const QStringList kept{dbPath, dbPath + ".bak", dir.filePath(".other.db.tmp"), dir.filePath("notes.tmp")};
        for (const QString &path : kept + QStringList{restoreCopy, uploadCopy, recentCopy}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("SQLite format 3");
            QVERIFY(file.flush());
            // Two copies are dated 7200 seconds back and the recent one keeps its present time, so
            // a clean-up that spared young files would fail.
            if (path != recentCopy)
                QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600),
                                         QFileDevice::FileModificationTime));
        }
        // Three of the seven files count as leftovers: the vault, its .bak, another database's
        // .tmp and a plain .tmp are not matched.
        QCOMPARE(standaloneVaultLeftoverCopies(dbPath).size(), 3);
        // A backup's copy beside the file the user chose, killed just before this start.
        const QString backupCopy = standaloneVaultCopyPath(dataHome.filePath("olvarin_backup.db"));
        {
            QFile file(backupCopy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("SQLite format 3");
        }
        {
            // The inner scope ends this store before the clean-up opens the preferences on its
            // own.
            PreferencesStore preferences;
            rememberBackupCopy(preferences, backupCopy);
        }

        defaultAfterFirstFrameDuties().wipeVaultCopies();
        QTRY_VERIFY(!QFile::exists(restoreCopy) && !QFile::exists(uploadCopy) && !QFile::exists(recentCopy)
                    && !QFile::exists(backupCopy));
        for (const QString &path : kept)
            QVERIFY2(QFile::exists(path), qPrintable(path));
        // A new store is read on each try, so the emptied list must have been saved, not merely
        // changed in memory.
        QTRY_VERIFY(rememberedBackupCopies(PreferencesStore()).isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestAfterFirstFrame)
#include "tst_after_first_frame.moc"
