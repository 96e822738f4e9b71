/*
 * Provokes real SQLite errors on a throwaway database and checks the sentence shown to the user
 * and the text that goes to the log. failingWrite() builds a small table, brings about one
 * condition, then runs a read and a write through the app's own statement helpers and hands back
 * the exception. The tests pass that exception to failureText() with a chosen language. A
 * LogCapture started in between collects SQLite's wording and the file path.
 */
#include "core/failure_text.h"
#include "core/storage/sqlite_statement.h"
#include "l10n/app_localizations.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

enum class StorageCondition { DiskFull, ReadOnly, HeldByAnother, Damaged, NotADatabase, Other };

// A connection closed on every path out of a case.
struct SqliteFile
{
    // SQLite normally sets the handle even when opening fails, so the destructor has something to
    // close in that case too. The busy timeout of 0 makes a locked file fail at once instead of
    // being retried.
    explicit SqliteFile(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
        sqlite3_busy_timeout(handle, 0);
    }
    ~SqliteFile() { sqlite3_close_v2(handle); }
    void exec(const char *sql) { QCOMPARE(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    sqlite3 *handle = nullptr;
};

// ReadWrite keeps the rest of the file; WriteOnly alone would truncate it and leave a different
// kind of damage.
void overwrite(const QString &path, qint64 at, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(at));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A write into a file of one table under `condition`, made the way the app's databases write.
std::exception_ptr failingWrite(StorageCondition condition, const QString &path)
{
    {
        // The inner scope closes this connection before the file is altered, so no open handle or
        // cached page can hide the change.
        SqliteFile setup(path);
        setup.exec("CREATE TABLE items (value BLOB)");
        setup.exec("INSERT INTO items VALUES (zeroblob(100))");
    }
    // With 4096-byte pages, page 1 fills offsets 0 to 4095 and the first table's root page begins
    // at 4096. The header on page 1 stays intact, so SQLite accepts the file and meets the damage
    // when it reads the table.
    if (condition == StorageCondition::Damaged)
        overwrite(path, 4096, QByteArray(4096, '\xab')); // the table's root page
    // This replaces page 1 with its header, which SQLite checks before it treats a file as a
    // database.
    if (condition == StorageCondition::NotADatabase)
        overwrite(path, 0, QByteArray(4096, 'x'));

    SqliteFile db(path, condition == StorageCondition::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    SqliteFile other(path);
    // The schema page and the table's page already use up both pages. The blob of 100000 bytes
    // needs about 25 more, so the insert fails as on a full disk. The limit belongs to this
    // connection, so it must be set on db.
    if (condition == StorageCondition::DiskFull)
        db.exec("PRAGMA max_page_count = 2");
    if (condition == StorageCondition::HeldByAnother)
        other.exec("BEGIN EXCLUSIVE");
    try {
        const QString general = QStringLiteral("local_vault_storage");
        // The missing table makes this statement throw, so the ones after it are not reached.
        if (condition == StorageCondition::Other)
            SqliteStatement(db.handle, "INSERT INTO missing (value) VALUES (1)", general).run();
        // Damage, a foreign file and another connection's exclusive lock already fail at this
        // read. A full disk and a read-only connection let it pass and fail at the insert below.
        SqliteStatement(db.handle, "SELECT count(*) FROM items", general).run();
        sqliteExec(db.handle, "INSERT INTO items VALUES (zeroblob(100000))", general);
    } catch (...) {
        // The exception_ptr keeps the exception alive after both connections are closed on return.
        return std::current_exception();
    }
    return {};
}

} // namespace

// SQLite's conditions that a person can do something about, each raised for real on a throwaway
// file: the screen gets a sentence that says what to do, the log SQLite's own words.
class TestSqliteFailureText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void conditionsReadAsWhatToDo_data()
    {
        QTest::addColumn<StorageCondition>("condition");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("disk full") << StorageCondition::DiskFull << "The disk is full. Free some space and try again."
                                   << "database or disk is full";
        QTest::newRow("read-only")
            << StorageCondition::ReadOnly
            << "The data file may not be changed: it or its folder is read-only, or you lack permission to write it."
            << "attempt to write a readonly database";
        QTest::newRow("held by another connection")
            << StorageCondition::HeldByAnother
            << "The data file is in use by another program, such as a second Olvarin. Close it and try again."
            << "database is locked";
        QTest::newRow("damaged") << StorageCondition::Damaged
                                 << "The data file is damaged or is not a database. Restore it from a backup."
                                 << "malformed";
        // Shares its sentence with the damaged file, since the user has the same remedy; the
        // logged text still tells the two apart.
        QTest::newRow("not a database") << StorageCondition::NotADatabase
                                        << "The data file is damaged or is not a database. Restore it from a backup."
                                        << "file is not a database";
        QTest::newRow("anything else") << StorageCondition::Other << "The local vault could not be read or written."
                                       << "no such table: missing";
    }
    void conditionsReadAsWhatToDo()
    {
        QFETCH(StorageCondition, condition);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        const std::exception_ptr failure = failingWrite(condition, path);
        QVERIFY(failure);
        // Started after the failure was raised, so what it holds was logged by failureText() and
        // not by the failing statement.
        LogCapture log;
        QCOMPARE(failureText(*lookupAppLocalizations(QStringLiteral("en")), failure), shown);
        const QString lines = log.text();
        QVERIFY2(lines.contains(logged), qPrintable(lines));
        // The shown sentence speaks of "the data file" without naming it, so the path has to be
        // found in the log.
        QVERIFY2(lines.contains(path), qPrintable(lines));
    }

    void germanUserReadsGerman()
    {
        QTemporaryDir dir;
        const std::exception_ptr failure = failingWrite(StorageCondition::DiskFull,
                                                        dir.filePath(QStringLiteral("data.db")));
        // The same kind of exception gives German text, so the language is chosen when the failure
        // is shown, not when it is raised.
        QCOMPARE(failureText(*lookupAppLocalizations(QStringLiteral("de")), failure),
                 QStringLiteral("Der Datenträger ist voll. Geben Sie Speicherplatz frei und versuchen Sie es erneut."));
    }
};

OLVARIN_TEST_GUILESS(TestSqliteFailureText)
#include "tst_sqlite_failure_text.moc"
