#include "settings_test_env.h"

#include "features/local_vault/data/local_backup_service.h"
#include "features/local_vault/data/local_vault_files.h"
#include "platform/preferences/preferences_store_provider.h"
#include "features/local_vault/data/local_vault_erasure.h"
#include "support/child_process.h"
#include "support/scripted_file_dialogs.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace {

// Set in the environment of the test program run again as the process that is killed in the middle
// of its copy: "backup" or "restore".
constexpr char kCopyingChild[] = "OLVARIN_KILLED_COPY";
constexpr char kChildVault[] = "OLVARIN_KILLED_COPY_VAULT";
constexpr char kChildChosenFile[] = "OLVARIN_KILLED_COPY_FILE";
constexpr char kChildPreferences[] = "OLVARIN_KILLED_COPY_PREFERENCES";

// How far a restore's copy gets before the child stops: a copy that takes its wipe a while.
constexpr qint64 kRestoreCopyBytes = 24 << 20;

// The child: starts the backup or restore as the settings page does, and stops itself as soon as
// its copy has data in it, after saying so on its output. The test then kills it.
[[noreturn]] void runCopyingChild()
{
    int argc = 1;
    char name[] = "killed_copy";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const bool backup = qEnvironmentVariable(kCopyingChild) == QLatin1String("backup");
    const QString vault = qEnvironmentVariable(kChildVault);
    const QString chosen = qEnvironmentVariable(kChildChosenFile);
    auto dialogs = std::make_shared<ScriptedBackupDialogs>();
    (backup ? dialogs->target : dialogs->source) = chosen;
    ProviderContainer container(
        std::vector<Override>{localVaultDbProvider.overrideWithValue(std::make_shared<LocalVaultDb>(vault)),
                              localBackupDialogsProvider.overrideWithValue(dialogs),
                              preferencesStoreProvider.overrideWithValue(
                                  std::make_shared<PreferencesStore>(qEnvironmentVariable(kChildPreferences)))});
    // A backup writes its copy beside the chosen file, a restore beside the vault.
    const QDir copies(QFileInfo(backup ? chosen : vault).absolutePath());
    std::thread([copies, backup] {
        for (;;) {
            for (const QFileInfo &file :
                 copies.entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)) {
                if (file.size() >= (backup ? 1 : kRestoreCopyBytes)) {
                    std::printf("copying %s\n", qPrintable(file.fileName()));
                    std::fflush(stdout);
                    std::raise(SIGSTOP);
                }
            }
            std::this_thread::yield();
        }
    }).detach();
    LocalBackupService &service = container.read(localBackupServiceProvider);
    QTimer::singleShot(0, &app, [&service, backup] {
        if (backup)
            service.backup();
        else
            service.restore();
    });
    app.exec();
    std::_Exit(3);
}

// Some tens of megabytes of items, so that a copy of the vault takes many writes.
void fillVault(const QString &path)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db,
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48) "
                                "INSERT INTO items (id, enc_json, updated_at) "
                                "SELECT 'bulk' || i, hex(randomblob(500000)), '2026-12-16T00:00:00Z' FROM n",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// Whole copies and SQLite's companions of them: names of the form ".<file>.<id>.tmp[...]".
QStringList copiesIn(const QString &dir)
{
    QStringList copies;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(QLatin1Char('.')) && name.contains(QLatin1String(".tmp")))
            copies << QDir(dir).filePath(name);
    }
    return copies;
}

// The bytes of the vault a restore reads from a pipe: only the first part of the file ever comes,
// so the child's copy stays unfinished until it is killed.
class HalfVaultWriter
{
public:
    HalfVaultWriter(const QString &pipe, const QString &vault) : m_path(QFile::encodeName(pipe))
    {
        QFile file(vault);
        if (file.open(QIODevice::ReadOnly))
            m_bytes = file.read(kRestoreCopyBytes + (8 << 20));
        m_thread = std::thread([this] {
            // A write into the pipe of a killed reader fails instead of ending the test.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            for (qsizetype written = 0; written < m_bytes.size();) {
                const ssize_t n = ::write(fd, m_bytes.constData() + written, size_t(m_bytes.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            m_fd = fd;
        });
    }
    ~HalfVaultWriter()
    {
        // A child that never opened the pipe would leave the writer waiting for a reader.
        // Its writes then fail as they do once the child is killed.
        if (const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); reader >= 0)
            ::close(reader);
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    std::thread m_thread;
    int m_fd = -1;
};

// The settings page's world with a local vault, in which a backup or restore of it ran in a
// process that was killed in the middle of its copy; this process stands for the next start.
struct KilledCopy
{
    QTemporaryDir chosenDir;
    // The preferences file of the application's own names. This process reads it only after the
    // killed one wrote it, as the next start does.
    QString preferencesFile = chosenDir.filePath(QStringLiteral("prefs/olvarin.ini"));
    std::unique_ptr<SettingsTestEnv> env;
    QString dbPath;
    // The copy and what SQLite kept beside it, as the kill left them.
    QStringList left;

    KilledCopy()
    {
        env = std::make_unique<SettingsTestEnv>(
            QStringLiteral("standalone"), QList<VaultItem>{}, QList<VaultItem>{},
            std::vector<Override>{preferencesStoreProvider.overrideWith([this](Ref &) { return preferences(); })});
        dbPath = LocalVaultDb::defaultPath();
    }

    QString copyFolder(bool backup) const
    {
        return backup ? chosenDir.filePath(QStringLiteral("chosen")) : QFileInfo(dbPath).absolutePath();
    }

    void run(const QString &operation)
    {
        const bool backup = operation == QLatin1String("backup");
        QCOMPARE(env->container->read(localVaultDbProvider).dbPath(), dbPath);
        awaitTask(env->container->read(localAuthNotifierProvider.notifier).createVault("correct horse"));
        env->container->read(localVaultNotifierProvider.notifier).lock();
        awaitTask(env->container->read(localVaultDbProvider).close());
        // A backup copies this vault; a restore reads a large backup of it, while the vault stays
        // small.
        QVERIFY(QDir().mkpath(copyFolder(true)));
        const QString largeBackup = chosenDir.filePath(QStringLiteral("large.db"));
        QVERIFY(QFile::copy(dbPath, largeBackup));
        fillVault(backup ? dbPath : largeBackup);
        const QString chosen = QDir(copyFolder(true)).filePath(QStringLiteral("olvarin_backup.db"));
        if (!backup)
            QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
        // A backup can finish before the child stops itself; it is tried again then.
        for (int attempt = 0; attempt < 5 && left.isEmpty(); ++attempt) {
            std::optional<HalfVaultWriter> pipe;
            if (!backup)
                pipe.emplace(chosen, largeBackup);
            qputenv(kCopyingChild, operation.toUtf8());
            qputenv(kChildVault, dbPath.toUtf8());
            qputenv(kChildChosenFile, chosen.toUtf8());
            qputenv(kChildPreferences, preferencesFile.toUtf8());
            ChildProcess child;
            const bool started = child.start(
                {QFile::encodeName(QCoreApplication::applicationFilePath()), QByteArray("tst_reset_after_killed_copy")},
                false);
            for (const char *name : {kCopyingChild, kChildVault, kChildChosenFile, kChildPreferences})
                qunsetenv(name);
            QVERIFY(started);
            const QByteArray line = child.readLine(120000);
            ::kill(child.pid, SIGKILL);
            child.stop();
            QVERIFY2(line.startsWith("copying "), line.constData());
            left = copiesIn(copyFolder(backup));
        }
        QVERIFY(!left.isEmpty());
    }

    // The start-up clean-up as the application starts it.
    QCoro::Task<> startUpCleanUp() { return wipeLeftoverVaultCopies(dbPath, preferences()); }
    std::shared_ptr<PreferencesStore> preferences() const
    {
        return std::make_shared<PreferencesStore>(preferencesFile);
    }
};

} // namespace

class TestResetAfterKilledCopy : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        if (qEnvironmentVariableIsSet(kCopyingChild))
            runCopyingChild();
    }

private Q_SLOTS:
    void resetAfterAKilledCopySucceeds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("startUpCleanUpToo");
        QTest::newRow("backup") << "backup" << false;
        QTest::newRow("restore") << "restore" << false;
        QTest::newRow("backup, start-up clean-up at once") << "backup" << true;
        QTest::newRow("restore, start-up clean-up at once") << "restore" << true;
    }

    // A backup or restore killed in the middle of its copy leaves the copy behind, beside the
    // chosen file or beside the vault; the next start's reset removes it, alone or while the
    // start-up clean-up wipes the same copy, and says it succeeded.
    void resetAfterAKilledCopySucceeds()
    {
        QFETCH(QString, operation);
        QFETCH(bool, startUpCleanUpToo);
        KilledCopy killed;
        killed.run(operation);
        if (QTest::currentTestFailed())
            return;
        SettingsTestEnv &env = *killed.env;

        SettingsPage *page = env.open();
        QPointer<SettingsPage> guard(page);
        page->findChild<QPushButton *>("resetButton")->click();
        QDialog *confirm = env.dialog("Reset app?");
        QVERIFY(confirm);
        std::optional<QCoro::Task<>> startUp;
        if (startUpCleanUpToo)
            startUp.emplace(killed.startUpCleanUp());
        confirm->findChild<QPushButton *>("confirm")->click();

        // The settings go last; the page closes right after, unless a step failed.
        QTRY_VERIFY_WITH_TIMEOUT(env.store.preferences->keys().isEmpty(), 60000);
        QTRY_VERIFY2(!guard, "the reset reported a failure");
        if (startUp)
            awaitTask(std::move(*startUp));
        QCOMPARE(copiesIn(killed.copyFolder(true)), QStringList());
        QCOMPARE(copiesIn(QFileInfo(killed.dbPath).absolutePath()), QStringList());
        QVERIFY(!QFile::exists(killed.dbPath));
        QCOMPARE(killed.preferences()->keys(), QStringList());
    }

    // The copy of a backup or restore killed in the middle of it, beside the chosen file or
    // beside the vault, goes at the very next start, however recent (one copy of the application
    // runs per profile), and the backup's record of it with it. A record that names anything but
    // such a copy never leads the clean-up to that file.
    void nextStartWipesWhatAKilledCopyLeft_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("backup") << "backup";
        QTest::newRow("restore") << "restore";
    }

    void nextStartWipesWhatAKilledCopyLeft()
    {
        QFETCH(QString, operation);
        const bool backup = operation == QLatin1String("backup");
        KilledCopy killed;
        killed.run(operation);
        if (QTest::currentTestFailed())
            return;
        if (backup)
            QVERIFY(!rememberedBackupCopies(*killed.preferences()).isEmpty());
        const QString notACopy = QDir(killed.copyFolder(true)).filePath(QStringLiteral("notes.db"));
        {
            QFile file(notACopy);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        rememberBackupCopy(*killed.preferences(), notACopy);

        awaitTask(killed.startUpCleanUp());
        QCOMPARE(copiesIn(killed.copyFolder(backup)), QStringList());
        QCOMPARE(rememberedBackupCopies(*killed.preferences()), QStringList());
        QVERIFY(QFile::exists(notACopy));
        QVERIFY(QFile::exists(killed.dbPath));
    }
};

OLVARIN_TEST(TestResetAfterKilledCopy)
#include "tst_reset_after_killed_copy.moc"
