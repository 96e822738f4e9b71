/*
 * Checks that a local vault can be backed up, restored and snapshotted, working on real database
 * files with only the file choices scripted. The tests set a path in the dialogs, await a service
 * task and then judge the outcome from disk: digests show whether a file changed, and a fresh
 * sign-in shows which items it holds. Refusals are compared by the code carried in CodedException.
 * Except where its absence is the point, the vault is created first, and it stays open while a
 * restore replaces the file under it.
 */
#include "standalone_test_env.h"

#include "core/errors.h"
#include "features/standalone/data/standalone_backup_service.h"
#include "support/scripted_file_dialogs.h"
#include "test_main/olvarin_test.h"

#include <QCryptographicHash>
#include <QtTest>

#include <sqlite3.h>

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Hashes the whole file, so equal digests mean the content is the same byte for byte. A file that
// cannot be opened gives an empty array instead of a hash.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Sorting makes the comparison independent of the order in which the vault lists its items.
QStringList sortedNames(const QList<VaultItem> &items)
{
    QStringList names;
    for (const VaultItem &item : items)
        names << item.name;
    names.sort();
    return names;
}

// Truncates what was there before. The QFile closes when it goes out of scope, so the bytes are on
// disk before the caller hands the path to the service.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Edits a database file directly, without the service. sqlite3_open creates a file that does not
// exist yet, which the "foreign" case relies on.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message belongs to SQLite, so it is copied before sqlite3_free. The check waits until
    // the handle is closed, because QVERIFY2 returns from the function on failure and would
    // otherwise leave the file open.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Turns a refusal into a value that can be compared: the error code, or a null string when the
// task succeeds. Exceptions of other types are not caught here and pass on to the caller.
QString failureOf(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task), 30000);
    } catch (const CodedException &e) {
        return e.code();
    }
    return QString();
}

// The same for tasks that yield a path, such as backup() and snapshotForUpload(). The path is
// dropped, since only the failure matters here.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        awaitTask(std::move(task), 30000);
    } catch (const CodedException &e) {
        return e.code();
    }
    return QString();
}

// Names of the files in `dir` that are neither the vault, a test input nor a kept previous vault.
QStringList strayFiles(const QDir &dir)
{
    QStringList stray;
    // The test is the .tmp suffix alone; hidden files are listed too, so a temporary copy whose
    // name starts with a dot is also found.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(QLatin1String(".tmp")))
            stray << name;
    }
    return stray;
}

// A local vault with the service over it, on real worker threads, and scripted file choices.
struct BackupFixture
{
    StandaloneTestEnv env;
    ScriptedBackupDialogs dialogs;
    ThreadPoolWorkerRunner workers;
    // Has to stay the last member: it is built from the three above, and members are constructed
    // in declaration order and destroyed in reverse.
    StandaloneBackupService service{*env.db, dialogs, workers};
};

} // namespace

class TestStandaloneBackupService : public QObject
{
    Q_OBJECT

private:
    // A vault with "alpha" and "beta", unlocked.
    void createVault(StandaloneTestEnv &env)
    {
        awaitTask(env.auth().createVault(kPassword), 30000);
        QVERIFY(std::holds_alternative<StandaloneAuthDone>(env.authState()));
        awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("alpha"))));
        awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("beta"))));
    }

    QStringList namesAfterSignIn(StandaloneTestEnv &env, const QString &password = kPassword)
    {
        // Locking first forces a new sign-in, so the names come from the file now on disk and not
        // from the session that was already open. A refused password gives a marker string, which
        // lets a test expect that result too.
        env.vault().lock();
        awaitTask(env.auth().login(password), 30000);
        if (!std::holds_alternative<StandaloneAuthDone>(env.authState()))
            return {QStringLiteral("<not signed in>")};
        awaitTask(env.vault().ensureAllLoaded());
        return sortedNames(env.loaded().items);
    }

private Q_SLOTS:
    void backupThenRestoreGivesBackTheBackedUpItems();
    void restoreRefusesFilesThatAreNotAVault_data();
    void restoreRefusesFilesThatAreNotAVault();
    void backupOpensWithItsPasswordAlone();
    void cancelledOrImpossibleBackups();
    void snapshotForUploadRestoresFromADownloadedFile();
};

void TestStandaloneBackupService::backupThenRestoreGivesBackTheBackedUpItems()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    createVault(env);

    const QString backupPath = env.dir.filePath("olvarin_backup.db");
    writeFile(backupPath, "an older file that the backup replaces");
    dialogs.target = backupPath;
    QCOMPARE(awaitTask(service.backup(), 30000), backupPath);
    // The mask drops the separate owner bits (0x7000) and keeps user, group and other. The result
    // has to be 0x0600: the user may read and write, group and others may do nothing.
    QCOMPARE(QFile::permissions(backupPath) & 0x0777, QFile::ReadUser | QFile::WriteUser);

    // The vault changes after the backup, and stays open while the file is restored.
    awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("gamma"))));
    // Removes whichever item the list ends with. The names must then differ from alpha and beta,
    // or the restore below would prove nothing; the check after this guards that.
    awaitTask(env.vault().deleteItem(env.loaded().items.last().id));
    const QStringList changed = sortedNames(env.loaded().items);
    QVERIFY(changed != (QStringList{"alpha", "beta"}));
    // Taken before the restore, to be compared with the .bak file that the restore leaves behind.
    const QByteArray changedDigest = digest(env.dbPath());

    dialogs.source = backupPath;
    awaitTask(service.restore(), 30000);
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));

    // The replaced vault is kept beside it, whole; no temporary copy is left.
    QCOMPARE(digest(env.dbPath() + ".bak"), changedDigest);
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
    // Writes after the restore land in the restored file.
    awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("delta"))));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta", "delta"}));
}

void TestStandaloneBackupService::restoreRefusesFilesThatAreNotAVault_data()
{
    // The kind selects the branch that prepares the file in the test, so the strings must match
    // exactly. "missing" has no branch on purpose: its file is never written.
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

void TestStandaloneBackupService::restoreRefusesFilesThatAreNotAVault()
{
    QFETCH(QString, kind);
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    createVault(env);

    // A real backup is the starting point for most kinds, so a single change separates the chosen
    // file from one that would be accepted.
    const QString goodCopy = env.dir.filePath("good.db");
    dialogs.target = goodCopy;
    awaitTask(service.backup(), 30000);
    QFile good(goodCopy);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // The "damaged" case overwrites from byte 4096 on, so a smaller file would come through it
    // unchanged.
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
        // The first 4096 bytes stay, including the SQLite header. The file still looks like a
        // database at its start, and the damage shows only when later pages are read.
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0xA5);
        writeFile(chosen, damaged);
    } else if (kind == "foreign") {
        runSql(chosen, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    } else if (kind == "newer") {
        writeFile(chosen, bytes);
        runSql(chosen, "PRAGMA user_version = 99");
    } else if (kind == "noVerifier") {
        writeFile(chosen, bytes);
        runSql(chosen, "DELETE FROM vault_meta WHERE key = 'verifier'");
    } else if (kind == "kdfMemory") {
        writeFile(chosen, bytes);
        // The value is in KiB: 4294967296 KiB is 2^32 times 1024 bytes, or 4 TiB. It is also one
        // more than an unsigned 32-bit integer can hold.
        runSql(chosen, "UPDATE vault_meta SET value = '4294967296' WHERE key = 'kdf_memory_kib'");
    } else if (kind == "kdfTime") {
        writeFile(chosen, bytes);
        runSql(chosen, "UPDATE vault_meta SET value = '1' WHERE key = 'kdf_iterations'");
    } else if (kind == "kdfText") {
        writeFile(chosen, bytes);
        // Exponent notation is not a plain integer, and read as a floating-point number it is far
        // beyond the range of the integer types.
        runSql(chosen, "UPDATE vault_meta SET value = '1e300' WHERE key = 'kdf_parallelism'");
    } else if (kind == "trigger") {
        // Would copy every item written after the restore to a table the file's author reads.
        writeFile(chosen, bytes);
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

    const QByteArray before = digest(env.dbPath());
    // Only the absent file counts as unreadable. The others can be opened, even the empty one, and
    // are refused for their content.
    const QString expected = kind == "missing" ? QStringLiteral("file_unreadable")
                                               : QStringLiteral("restore_invalid_file");
    QCOMPARE(failureOf(service.restore()), expected);

    // The refusal has to come before anything is moved: the vault keeps its bytes, no previous
    // vault is set aside and no temporary copy remains.
    QCOMPARE(digest(env.dbPath()), before);
    QVERIFY(!QFileInfo::exists(env.dbPath() + ".bak"));
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
    // The open vault goes on working on the untouched file.
    awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("gamma"))));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta", "gamma"}));
}

void TestStandaloneBackupService::backupOpensWithItsPasswordAlone()
{
    QString backupPath;
    // Holds the backup outside the first fixture's directory, so the file does not depend on that
    // fixture, which is destroyed at the end of the block.
    QTemporaryDir keep;
    {
        BackupFixture f;
        createVault(f.env);
        backupPath = keep.filePath("olvarin_backup.db");
        f.dialogs.target = backupPath;
        awaitTask(f.service.backup(), 30000);
    }

    // Another installation: its own vault with another password, then the backup restored over it.
    BackupFixture other;
    awaitTask(other.env.auth().createVault(QStringLiteral("another password")), 30000);
    other.dialogs.source = backupPath;
    awaitTask(other.service.restore(), 30000);

    // The restored file brings its own password with it: the one this installation used before the
    // restore must stop working, and the one from the backup must work.
    QCOMPARE(namesAfterSignIn(other.env, QStringLiteral("another password")), QStringList{"<not signed in>"});
    QCOMPARE(namesAfterSignIn(other.env), (QStringList{"alpha", "beta"}));
}

void TestStandaloneBackupService::cancelledOrImpossibleBackups()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    dialogs.target = env.dir.filePath("backup.db");

    // No vault has been created yet, so the backup fails even though a target is chosen, and it
    // must not leave a file there.
    QCOMPARE(failureOf(service.backup()), QStringLiteral("local_vault_not_found"));
    QVERIFY(!QFileInfo::exists(env.dir.filePath("backup.db")));

    createVault(env);
    const QByteArray before = digest(env.dbPath());
    // An empty choice stands for a closed dialog. The source was never set, so the restore below
    // is cancelled in the same way.
    dialogs.target.reset();
    QCOMPARE(failureOf(service.backup()), QStringLiteral("backup_cancelled"));
    QCOMPARE(failureOf(service.restore()), QStringLiteral("restore_cancelled"));
    // Writing a backup onto the vault itself would replace the file being read, so this target is
    // refused with a code of its own.
    dialogs.target = env.dbPath();
    QCOMPARE(failureOf(service.backup()), QStringLiteral("backup_target_is_vault"));

    QCOMPARE(digest(env.dbPath()), before);
    // Compares the complete listing, hidden files included, so a partly written backup under
    // whatever name would show up.
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"settings.ini", "standalone_vault.db"}));
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));
}

void TestStandaloneBackupService::snapshotForUploadRestoresFromADownloadedFile()
{
    BackupFixture f;
    auto &[env, dialogs, workers, service] = f;
    QCOMPARE(failureOf(service.snapshotForUpload()), QStringLiteral("local_vault_not_found"));
    createVault(env);

    const QString snapshot = awaitTask(service.snapshotForUpload(), 30000);
    // The snapshot lies beside the vault under another name, with the same user-only permissions
    // as a backup.
    QCOMPARE(QFileInfo(snapshot).absolutePath(), QFileInfo(env.dbPath()).absolutePath());
    QVERIFY(snapshot != env.dbPath());
    QCOMPARE(QFile::permissions(snapshot) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    StandaloneBackupService::checkVaultFile(snapshot);

    // The vault changes after the snapshot went up; the copy "comes back" as a download.
    awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("gamma"))));
    const QString downloaded = service.downloadTargetPath();
    // The service only hands out a path and creates nothing there. That matters for the next step,
    // because QFile::rename refuses to overwrite an existing file.
    QVERIFY(!QFileInfo::exists(downloaded));
    QVERIFY(downloaded != snapshot);
    QVERIFY(QFile::rename(snapshot, downloaded));

    awaitTask(service.restoreFromFile(downloaded), 30000);
    QCOMPARE(namesAfterSignIn(env), (QStringList{"alpha", "beta"}));
    QVERIFY(QFileInfo::exists(downloaded)); // the caller removes it

    // A download that is not a vault changes nothing.
    writeFile(downloaded, "<html>not found</html>");
    // Taken after the successful restore, so it describes the restored vault that the refused
    // download must leave alone.
    const QByteArray before = digest(env.dbPath());
    QCOMPARE(failureOf(service.restoreFromFile(downloaded)), QStringLiteral("restore_invalid_file"));
    QCOMPARE(digest(env.dbPath()), before);
    QVERIFY(QFile::remove(downloaded));
    QCOMPARE(strayFiles(QDir(env.dir.path())), QStringList());
}

OLVARIN_TEST_GUILESS(TestStandaloneBackupService)
#include "tst_standalone_backup_service.moc"
