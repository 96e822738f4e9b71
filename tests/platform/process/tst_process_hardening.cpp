/*
 * Calls hardenProcess() and checks its effects on the running process: the core limits, the
 * dumpable flag, and the modes of a directory and of SQLite files created afterwards. These
 * settings belong to the whole process, so they also hold for whatever runs later in it.
 */
#include "platform/process/process_hardening.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

class TestProcessHardening : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createdFilesArePrivateAndNoCoreIsWritten()
    {
        // Under 022 a new directory would get 0755, so the strict modes below cannot come from the
        // starting umask.
        umask(022); // what a desktop session usually hands over
        QVERIFY(hardenProcess());
        rlimit core{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
        QCOMPARE(core.rlim_cur, rlim_t(0));
        // With the hard limit at zero too, an unprivileged process cannot raise the soft one
        // again.
        QCOMPARE(core.rlim_max, rlim_t(0));
        // Not dumpable: /proc/<pid>/mem and ptrace are closed to the user's other processes.
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/olvarin")));
        // Gives the permission bits, or -1 when stat fails, which equals no expected mode.
        const auto mode = [](const QString &path) {
            struct stat st
            {
            };
            return stat(path.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(dir.filePath(QStringLiteral("data/olvarin"))), 0700);
        // A database in write-ahead mode, as the sync cache keeps it: the file and its log.
        const QString db = dir.filePath(QStringLiteral("data/olvarin/cache.db"));
        sqlite3 *handle = nullptr;
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
        QCOMPARE(sqlite3_exec(handle, "PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Checked while the connection is open, because SQLite deletes the -wal and -shm files
        // when the last connection closes.
        for (const QString &path : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QCOMPARE(mode(path), 0600);
        }
        sqlite3_close(handle);
    }
};

OLVARIN_TEST_GUILESS(TestProcessHardening)
#include "tst_process_hardening.moc"
