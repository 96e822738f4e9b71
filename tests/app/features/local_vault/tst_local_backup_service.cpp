/*
 * Checks that backups, restores and upload snapshots of the local vault give back the right items,
 * and that a refused operation leaves the vault file byte for byte as it was. The service gets its
 * file choices from scripted dialogs and hands its disk work to a worker runner, so a test can
 * swap in a runner that watches jobs or makes the kernel refuse their writes. Most tests create a
 * vault with two items, act on it, compare file digests, look for leftover temporary copies, then
 * lock and sign in again to read the names from the file.
 */
#include "local_vault_test_env.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "features/local_vault/data/local_backup_service.h"
#include "features/local_vault/data/local_vault_files.h"
#include "l10n/app_localizations.h"
#include "support/scripted_file_dialogs.h"
#include "test_main/olvarin_test.h"

#include <QCryptographicHash>
#include <QPromise>
#include <QtTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace {

// Sorting makes the comparison independent of the order in which the vault lists its items.
QStringList sortedNames(const QList<VaultItem> &items)
{
    QStringList names;
    for (const VaultItem &item : items)
        names << item.name;
    names.sort();
    return names;
}

// Creates the file or replaces its whole content. The bytes are on disk when the function returns,
// because the QFile is closed as it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// sqlite3_open() creates a file that doesn't exist, so this can also build a database from
// nothing.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The text is copied before sqlite3_free() releases it, and the connection is closed before
    // the check below, which returns early on failure.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// An empty result means that the task succeeded. Exceptions other than CodedException pass through
// to the caller.
QString failureOf(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const CodedException &e) {
        return e.code();
    }
    return QString();
}

// The same for tasks that yield a path; the path itself is dropped.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const CodedException &e) {
        return e.code();
    }
    return QString();
}

// Names of the files in `dir` that are neither the vault, a test input nor a kept previous vault.
QStringList strayFiles(const QDir &dir)
{
    QStringList stray;
    // Only names ending in ".tmp" are reported. Hidden files must be listed too, because the copy
    // written for a backup has a name that begins with a dot.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(QLatin1String(".tmp")))
            stray << name;
    }
    return stray;
}

// Full makes the refused calls fail with ENOSPC, ReadOnly with EROFS.
enum class DiskCondition { Full, ReadOnly };

// Makes the kernel refuse, on the calling thread only, what a full disk or a read-only file
// system refuses: writing to an open file, or opening, making, renaming and linking files for
// writing. Permissions would not do: they do not stop a test run as root.
void refuseOnThisThread(DiskCondition condition)
{
    // Builds an instruction that loads the 32-bit word at an offset of seccomp_data into the
    // filter's accumulator, which the next jump then tests.
    const auto load = [](std::size_t offset) { return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, __u32(offset)); };
    const std::size_t nr = offsetof(seccomp_data, nr);
    // Each system call argument takes 8 bytes, so argument 2 lies 16 bytes into args. The 32-bit
    // load sees its low half on a little-endian machine, which is enough for descriptors and open
    // flags.
    const auto argument = [](int index) { return offsetof(seccomp_data, args) + std::size_t(index) * 8; };
    const sock_filter allow BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    // The low bits of the return value carry the errno that the refused call reports.
    const sock_filter refuse BPF_STMT(BPF_RET | BPF_K,
                                      SECCOMP_RET_ERRNO | (condition == DiskCondition::Full ? ENOSPC : EROFS));
    std::vector<sock_filter> program;
    // Calls on a file descriptor: refused when it is not stdin, stdout or stderr (the log).
    for (const long call :
         {SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev, SYS_copy_file_range, SYS_sendfile, SYS_fallocate}) {
        // Under ReadOnly the loop ends on its first pass, so writes to descriptors that are
        // already open still work.
        if (condition != DiskCondition::Full)
            break;
        // Jump distances count the instructions to skip. Another call number skips the four that
        // follow and lands on the next block. For a matching call the descriptor is tested: 5 is
        // at least 3 and meets refuse, while 2 skips one instruction and meets allow. Adding or
        // removing an instruction here means recounting the distances.
        program.insert(program.end(), {load(nr), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 4),
                                       load(argument(0)), BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1), refuse, allow});
    }
    if (condition == DiskCondition::ReadOnly) {
        // One of these bits is enough to refuse an open. O_RDONLY is 0 on Linux, so a plain read
        // has none of them and passes.
        const __u32 writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
        // The second value is the position of the flags: open() takes them as argument 1, openat()
        // as argument 2 after the directory descriptor.
        for (const auto &[call, flags] : {std::pair{SYS_open, 1}, std::pair{SYS_openat, 2}}) {
            program.insert(program.end(),
                           {load(nr), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 4), load(argument(flags)),
                            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, writing, 0, 1), refuse, allow});
        }
        // These calls change the file system whatever their arguments, so the number alone
        // decides: a match meets refuse, anything else skips it.
        for (const long call : {SYS_creat, SYS_rename, SYS_renameat, SYS_renameat2, SYS_link, SYS_linkat})
            program.insert(program.end(), {load(nr), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 1), refuse});
    }
    // A call that matched no block falls through to here. Without this last instruction the filter
    // would have a path with no verdict, and the kernel would reject it.
    program.push_back(allow);
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // An unprivileged thread may install a filter only after it has given up gaining privileges,
    // so the order matters. The filter can't be removed again, which is why this must run on a
    // thread that is thrown away afterwards.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        qFatal("no seccomp filter: %s", strerror(errno));
}

// Runs each job on a new thread of its own that meets the disk condition.
class RefusingDiskRunner : public WorkerRunner
{
public:
    explicit RefusingDiskRunner(DiskCondition condition) : m_condition(condition) {}
    // Destroying a std::thread that is still joinable ends the process, so each one is joined
    // here. This also waits for jobs that are still running.
    ~RefusingDiskRunner() override
    {
        for (std::thread &thread : m_threads)
            thread.join();
    }

protected:
    QFuture<void> start(std::function<void()> job) override
    {
        // Shared, because this function still needs the promise for the returned future while the
        // thread finishes it.
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        // The job runs on a thread of its own under the refusal; the future is finished from this
        // one, which the refusal does not hold: finishing it wakes the UI thread's event loop by a
        // write to a descriptor, which a "full disk" would refuse and leave the loop asleep.
        m_threads.emplace_back([job = std::move(job), done, condition = m_condition] {
            // Capturing the job by reference works because the outer thread owns it and joins this
            // one before its own lambda ends.
            std::thread refused([&job, condition] {
                refuseOnThisThread(condition);
                job();
            });
            refused.join();
            done->finish();
        });
        return done->future();
    }

private:
    DiskCondition m_condition;
    std::vector<std::thread> m_threads;
};

// A local vault with the service over it, on real worker threads, and scripted file choices.
struct BackupFixture
{
    // The service holds on to the members above it, so it is declared last: it is constructed
    // after them and destroyed before them.
    LocalTestEnv env;
    ScriptedBackupDialogs dialogs;
    ThreadPoolWorkerRunner workers;
    LocalBackupService service{*env.db, dialogs, workers, *env.preferences};
};

// Workers that note the backup copies recorded when each job starts.
class CopyRecordWatchingWorkers : public ThreadPoolWorkerRunner
{
public:
    explicit CopyRecordWatchingWorkers(const PreferencesStore &preferences) : m_preferences(preferences) {}
    QList<QStringList> recorded;

protected:
    QFuture<void> start(std::function<void()> job) override
    {
        // Read before the job is handed on, so the list shows what had been recorded before the
        // job could write anything.
        recorded << rememberedBackupCopies(m_preferences);
        return ThreadPoolWorkerRunner::start(std::move(job));
    }

private:
    // Only a reference is kept, so the preferences have to outlive the workers.
    const PreferencesStore &m_preferences;
};

} // namespace

class TestLocalBackupService : public QObject
{
    Q_OBJECT

private:
    // A vault with "alpha" and "beta", unlocked.
    void createVault(LocalTestEnv &env)
    {
        awaitTask(env.auth().createVault(kLocalVaultPassword));
        QVERIFY(std::holds_alternative<LocalAuthDone>(env.authState()));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("alpha"))));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("beta"))));
    }

    // Locks first, so that the names come from the database file and not from items still in
    // memory. A refused password gives a marker in place of names, which can't be mistaken for an
    // empty vault.
    QStringList namesAfterSignIn(LocalTestEnv &env, const QString &password = kLocalVaultPassword)
    {
        env.vault().lock();
        awaitTask(env.auth().login(password));
        if (!std::holds_alternative<LocalAuthDone>(env.authState()))
            return {QStringLiteral("<not signed in>")};
        // The names are read only after this has finished, so that the comparison covers the whole
        // vault.
        awaitTask(env.vault().ensureAllLoaded());
        return sortedNames(env.loaded().items);
    }

private Q_SLOTS:
    void backupThenRestoreGivesBackTheBackedUpItems();
    void restoreRefusesFilesThatAreNotAVault_data();
    void restoreRefusesFilesThatAreNotAVault();
    void backupOpensWithItsPasswordAlone();
    void cancelledOrImpossibleBackups();
    void backupRecordsItsCopyWhileWritingIt();
    void snapshotForUploadRestoresFromADownloadedFile();
    void restoreRefusedByTheDiskSaysWhy_data();
    void restoreRefusedByTheDiskSaysWhy();
};

void TestLocalBackupService::backupThenRestoreGivesBackTheBackedUpItems()
{
    BackupFixture f;
    // The names refer to the fixture's own members, so a path set on dialogs is the one the
    // service will get.
    auto &[env, dialogs, workers, service] = f;
    createVault(env);

    const QString backupPath = env.dir.filePath("olvarin_backup.db");
    writeFile(backupPath, "an older file that the backup replaces");
    dialogs.target = backupPath;
    QCOMPARE(awaitTask(service.backup()), backupPath);
    // The mask keeps the user, group and other digits of Qt's permission flags and drops the owner
    // digit. Equality then means that the user can read and write, and group and others have no
    // access.
    QCOMPARE(QFile::permissions(backupPath) & 0x0777, QFile::ReadUser | QFile::WriteUser);

    // The vault changes after the backup, and stays open while the file is restored.
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("gamma"))));
    awaitTask(env.store().deleteForever(env.loaded().items.last().id));
    const QStringList changed = sortedNames(env.loaded().items);
    // If the deleted item were "gamma" itself, the vault would hold "alpha" and "beta" again and
    // the restore below would prove nothing.
    QVERIFY(changed != (QStringList{"alpha", "beta"}));
    // Taken after the last change and before the restore, so it identifies the file that must end
    // up as ".bak".
    const QByteArray changedDigest = fileDigest(env.dbPath());

    dialogs.source = backupPath;
    awaitTask(service.restore());
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));

    // The replaced vault is kept beside it, whole; no temporary copy is left.
    QCOMPARE(fileDigest(env.dbPath() + ".bak"), changedDigest);
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
    // Writes after the restore land in the restored file.
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("delta"))));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta", "delta"}));
}

void TestLocalBackupService::restoreRefusesFilesThatAreNotAVault_data()
{
    // The kind selects a branch in the test, which makes the file. "missing" has no branch, so no
    // file is made for it.
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("truncated copy") << "truncated";
    QTest::newRow("damaged pages") << "damaged";
    QTest::newRow("other SQLite database") << "foreign";
    QTest::newRow("newer vault version") << "newer";
    QTest::newRow("no recorded verifier") << "noVerifier";
    QTest::newRow("key derivation asking 4 TiB") << "kdfMemory";
    QTest::newRow("key derivation of one pass") << "kdfTime";
    QTest::newRow("key derivation cost not a number") << "kdfText";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("extra trigger") << "trigger";
    QTest::newRow("extra view") << "view";
    QTest::newRow("extra table") << "table";
    QTest::newRow("extra index") << "index";
    QTest::newRow("extra column") << "column";
    QTest::newRow("generated column") << "generated";
}

void TestLocalBackupService::restoreRefusesFilesThatAreNotAVault()
{
    QFETCH(QString, kind);
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    createVault(env);

    // The variants below, apart from the text, empty, foreign and missing ones, start from a real
    // backup, so a refusal comes from the one thing that was changed.
    const QString goodCopy = env.dir.filePath("good.db");
    dialogs.target = goodCopy;
    awaitTask(service.backup());
    QFile good(goodCopy);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // The damaged variant alters only what lies past the first 4096 bytes, so there must be
    // something there.
    QVERIFY(bytes.size() > 4096);

    const QString chosen = env.dir.filePath("chosen.db");
    if (kind == "text") {
        writeFile(chosen, "name,password\nmail,secret\n");
    } else if (kind == "empty") {
        writeFile(chosen, QByteArray());
    } else if (kind == "truncated") {
        writeFile(chosen, bytes.left(bytes.size() / 2));
    } else if (kind == "damaged") {
        QByteArray damaged = bytes;
        // The first 4096 bytes, with the SQLite header in them, stay intact. A file of 12288 bytes
        // would be overwritten from offset 4096 to 12287, so looking at the header alone would not
        // reveal the damage.
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0xA5);
        writeFile(chosen, damaged);
    } else if (kind == "foreign") {
        // The file does not exist yet; opening it creates a valid database that has none of the
        // vault's tables.
        runSql(chosen, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    } else if (kind == "newer") {
        writeFile(chosen, bytes);
        runSql(chosen, "PRAGMA user_version = 99");
    } else if (kind == "noVerifier") {
        writeFile(chosen, bytes);
        runSql(chosen, "DELETE FROM vault_meta WHERE key = 'verifier'");
    } else if (kind == "kdfMemory") {
        writeFile(chosen, bytes);
        // 4294967296 KiB is 2^32 times 2^10 bytes, that is 2^42 bytes or 4 TiB. The check has to
        // refuse the number before a key derivation tries to allocate it.
        runSql(chosen, "UPDATE vault_meta SET value = '4294967296' WHERE key = 'kdf_memory_kib'");
    } else if (kind == "kdfTime") {
        writeFile(chosen, bytes);
        runSql(chosen, "UPDATE vault_meta SET value = '1' WHERE key = 'kdf_iterations'");
    } else if (kind == "kdfText") {
        writeFile(chosen, bytes);
        runSql(chosen, "UPDATE vault_meta SET value = '1e300' WHERE key = 'kdf_parallelism'");
    } else if (kind == "trigger") {
        // Would copy every item written after the restore to a table the file's author reads.
        writeFile(chosen, bytes);
        // Both statements are additions to the schema: the table alone would be one too many, and
        // the trigger would run on each insert into items.
        runSql(chosen,
               "CREATE TABLE loot (enc_json TEXT); "
               "CREATE TRIGGER copy_out AFTER INSERT ON items BEGIN INSERT INTO loot VALUES (new.enc_json); END");
    } else if (kind == "view") {
        writeFile(chosen, bytes);
        runSql(chosen, "CREATE VIEW recent AS SELECT id FROM items");
    } else if (kind == "table") {
        writeFile(chosen, bytes);
        runSql(chosen, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    } else if (kind == "index") {
        writeFile(chosen, bytes);
        runSql(chosen, "CREATE INDEX idx_items_extra ON items(enc_json)");
    } else if (kind == "column") {
        writeFile(chosen, bytes);
        runSql(chosen, "ALTER TABLE folders ADD COLUMN note TEXT");
    } else if (kind == "generated") {
        writeFile(chosen, bytes);
        runSql(chosen, "ALTER TABLE vault_meta ADD COLUMN shown TEXT GENERATED ALWAYS AS (upper(value)) VIRTUAL");
    }
    dialogs.source = chosen;

    const QByteArray before = fileDigest(env.dbPath());
    // A file that can't be opened is told apart from one that opens but is no vault.
    const QString expected = kind == "missing" ? QStringLiteral("file_unreadable")
                                               : QStringLiteral("restore_invalid_file");
    QCOMPARE(failureOf(service.restore()), expected);

    QCOMPARE(fileDigest(env.dbPath()), before);
    // The refusal has to come before the vault is moved aside, so not even a kept previous copy
    // may exist.
    QVERIFY(!QFileInfo::exists(env.dbPath() + ".bak"));
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
    // The open vault goes on working on the untouched file.
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("gamma"))));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta", "gamma"}));
}

void TestLocalBackupService::backupOpensWithItsPasswordAlone()
{
    QString backupPath;
    // Lives outside the inner block, because the first fixture's own directory is deleted when
    // that block ends and the backup must survive it.
    QTemporaryDir keep;
    {
        BackupFixture f;
        createVault(f.env);
        backupPath = keep.filePath("olvarin_backup.db");
        f.dialogs.target = backupPath;
        awaitTask(f.service.backup());
    }

    // Another installation: its own vault with another password, then the backup restored over it.
    BackupFixture other;
    awaitTask(other.env.auth().createVault(QStringLiteral("another password")));
    other.dialogs.source = backupPath;
    awaitTask(other.service.restore());

    // After the restore the password of this installation no longer opens the vault; the one the
    // backup was made with does.
    QCOMPARE(namesAfterSignIn(other.env, QStringLiteral("another password")), QStringList{"<not signed in>"});
    QCOMPARE(namesAfterSignIn(other.env), (QStringList{"alpha", "beta"}));
}

void TestLocalBackupService::cancelledOrImpossibleBackups()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    // A target is already chosen, so the first failure comes from the missing vault and not from a
    // cancelled dialog.
    dialogs.target = env.dir.filePath("backup.db");

    QCOMPARE(failureOf(service.backup()), QStringLiteral("local_vault_not_found"));
    QVERIFY(!QFileInfo::exists(env.dir.filePath("backup.db")));

    createVault(env);
    const QByteArray before = fileDigest(env.dbPath());
    // An empty target stands for a dialog closed without a choice. The source was never set in
    // this test, so the restore counts as cancelled too.
    dialogs.target.reset();
    QCOMPARE(failureOf(service.backup()), QStringLiteral("backup_cancelled"));
    QCOMPARE(failureOf(service.restore()), QStringLiteral("restore_cancelled"));
    // Backing up onto the vault's own file would replace the source with its copy, so it is
    // refused under a code of its own.
    dialogs.target = env.dbPath();
    QCOMPARE(failureOf(service.backup()), QStringLiteral("backup_target_is_vault"));

    QCOMPARE(fileDigest(env.dbPath()), before);
    // The exact listing shows that no partial backup, temporary copy or SQLite side file was left
    // by the failed attempts.
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"settings.ini", "standalone_vault.db"}));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));
}

// The copy a backup writes beside the chosen file is recorded while it is written, so that the
// next start finds it when the process is ended meanwhile; a finished or failed backup leaves no
// record.
void TestLocalBackupService::backupRecordsItsCopyWhileWritingIt()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    createVault(env);
    // Declared before the service that uses it, so it is destroyed after that service.
    CopyRecordWatchingWorkers watching(*env.preferences);
    LocalBackupService watched(*env.db, dialogs, watching, *env.preferences);

    dialogs.target = env.dir.filePath("backup.db");
    QCOMPARE(awaitTask(watched.backup()), env.dir.filePath("backup.db"));
    // The folder "missing" does not exist, so this backup fails while writing, after its copy was
    // recorded.
    dialogs.target = env.dir.filePath("missing/backup.db");
    QVERIFY(!failureOf(watched.backup()).isEmpty());

    // One job per backup, the failed one included.
    QCOMPARE(watching.recorded.size(), 2);
    for (const QStringList &recorded : std::as_const(watching.recorded)) {
        QCOMPARE(recorded.size(), 1);
        QVERIFY2(QFileInfo(recorded.first()).fileName().startsWith(".backup.db."), qPrintable(recorded.first()));
        // The path is recorded before the file exists. In the other order, a process ended between
        // the two steps would leave a copy that nothing points to.
        QVERIFY(!QFileInfo::exists(recorded.first()));
    }
    QCOMPARE(QFileInfo(watching.recorded.first().first()).absolutePath(), env.dir.path());
    QCOMPARE(QFileInfo(watching.recorded.last().first()).absolutePath(), env.dir.filePath("missing"));
    // Success and failure both clear the record.
    QCOMPARE(rememberedBackupCopies(*env.preferences), QStringList());
}

void TestLocalBackupService::snapshotForUploadRestoresFromADownloadedFile()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    QCOMPARE(failureOf(service.snapshotForUpload()), QStringLiteral("local_vault_not_found"));
    createVault(env);

    const QString snapshot = awaitTask(service.snapshotForUpload());
    // The snapshot is made in the vault's own folder under another name.
    QCOMPARE(QFileInfo(snapshot).absolutePath(), QFileInfo(env.dbPath()).absolutePath());
    QVERIFY(snapshot != env.dbPath());
    QCOMPARE(QFile::permissions(snapshot) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    LocalBackupService::checkVaultFile(snapshot);

    // The vault changes after the snapshot went up; the copy "comes back" as a download.
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("gamma"))));
    const QString downloaded = service.downloadTargetPath();
    // The service only names a free path here and creates nothing. The rename below depends on
    // that, because QFile::rename() does not overwrite.
    QVERIFY(!QFileInfo::exists(downloaded));
    QVERIFY(downloaded != snapshot);
    QVERIFY(QFile::rename(snapshot, downloaded));

    awaitTask(service.restoreFromFile(downloaded));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));
    QVERIFY(QFileInfo::exists(downloaded)); // the caller removes it

    // A download that is not a vault changes nothing.
    writeFile(downloaded, "<html>not found</html>");
    const QByteArray before = fileDigest(env.dbPath());
    QCOMPARE(failureOf(service.restoreFromFile(downloaded)), QStringLiteral("restore_invalid_file"));
    QCOMPARE(fileDigest(env.dbPath()), before);
    // The service leaves a downloaded file to its caller even when it refuses it, so the test
    // removes it before looking for leftover copies.
    QVERIFY(QFile::remove(downloaded));
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
}

void TestLocalBackupService::restoreRefusedByTheDiskSaysWhy_data()
{
    QTest::addColumn<DiskCondition>("condition");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full") << DiskCondition::Full << "restore_storage_full"
                          << "The backup was not restored: the disk is full. Free some space and try again. Your "
                             "vault is unchanged.";
    QTest::newRow("read-only") << DiskCondition::ReadOnly << "restore_storage_read_only"
                               << "The backup was not restored: the vault's folder is read-only, or you lack "
                                  "permission to write in it. Your vault is unchanged.";
}

// The chosen backup is fine; the disk refuses the restore's copy of it.
void TestLocalBackupService::restoreRefusedByTheDiskSaysWhy()
{
    QFETCH(DiskCondition, condition);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    createVault(env);
    const QString backupPath = env.dir.filePath("olvarin_backup.db");
    dialogs.target = backupPath;
    // Made with the fixture's ordinary workers, since the refusing ones could not write a backup.
    awaitTask(service.backup());
    const QByteArray before = fileDigest(env.dbPath());

    RefusingDiskRunner refusing(condition);
    // A second service over the same database, whose jobs meet the disk condition. The test's own
    // thread is not filtered, so the checks at the end can still write to the vault.
    LocalBackupService refused{*env.db, dialogs, refusing, *env.preferences};
    std::exception_ptr failure;
    // The exception is kept whole, because both its code and the sentence shown to the user are
    // derived from it.
    try {
        awaitTask(refused.restoreFromFile(backupPath));
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY(failure);
    QCOMPARE(failureCode(failure), code);
    QCOMPARE(failureText(*lookupAppLocalizations(QStringLiteral("en")), failure), shown);

    // The message promises an unchanged vault, and the digest and the sign-in below hold it to
    // that.
    QCOMPARE(fileDigest(env.dbPath()), before);
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));
}

OLVARIN_TEST_GUILESS(TestLocalBackupService)
#include "tst_local_backup_service.moc"
