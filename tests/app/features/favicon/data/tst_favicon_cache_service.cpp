/*
 * Tests which files the favicon cache removes as expired. Most tests call the static
 * evictExpiredIn with a fixed time, so that ages are exact to the second, on files whose
 * modification time has been set by hand. The last one goes through a service object and the real
 * clock, and also checks that the cache directory gets created.
 */
#include "features/favicon/data/favicon_cache_service.h"

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed UTC time, passed in as the current time, keeps the boundary rows independent of the
// machine's clock and time zone.
const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A failing QVERIFY leaves only this helper: the test is marked as failed, but its caller carries
// on.
void writeSizedFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    QVERIFY(file.flush()); // a later flush would move the time again
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class TestFaviconCacheService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void evictsFilesOlderThanTwoDays_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("deleted");
        const qint64 hour = 3600;
        QTest::newRow("fresh") << hour << qint64(1500) << false;
        QTest::newRow("47 hours") << 47 * hour << qint64(1500) << false;
        // The limit itself is still kept: 48 * 3600 = 172800 seconds stays, 172801 goes.
        QTest::newRow("exactly 48 hours") << 48 * hour << qint64(1500) << false;
        QTest::newRow("48 hours and a second") << 48 * hour + 1 << qint64(1500) << true;
        QTest::newRow("a week, empty file") << 168 * hour << qint64(0) << true;
        QTest::newRow("a week, large file") << 168 * hour << qint64(300000) << true;
        // A negative age puts the modification time an hour after the current time, as a clock set
        // back would.
        QTest::newRow("from the future") << -hour << qint64(10) << false;
    }
    void evictsFilesOlderThanTwoDays()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(qint64, size);
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString path = dir.filePath("example.com.ico");
        writeSizedFile(path, size, now.addSecs(-ageSeconds));
        // The return value is the number of files deleted, here 1 or 0.
        QCOMPARE(FaviconCacheService::evictExpiredIn(dir.path(), now), deleted ? 1 : 0);
        QCOMPARE(QFile::exists(path), !deleted);
    }

    void leavesSubdirectoriesAndLinksAlone()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QDateTime old = now.addDays(-10);
        // Opening a file for writing does not create its parent, so the directory has to come
        // first.
        QVERIFY(QDir(dir.path()).mkdir("nested"));
        writeSizedFile(dir.filePath("nested/inner.ico"), 10, old);
        writeSizedFile(outside.filePath("target.ico"), 10, old);
        QVERIFY(QFile::link(outside.filePath("target.ico"), dir.filePath("link.ico")));
        writeSizedFile(dir.filePath(".hidden.ico"), 10, old);

        // Everything here is ten days old, but only the hidden file counts: directories are not
        // entered, and links are neither removed nor followed.
        QCOMPARE(FaviconCacheService::evictExpiredIn(dir.path(), now), 1);
        QVERIFY(!QFile::exists(dir.filePath(".hidden.ico")));
        QVERIFY(QFile::exists(dir.filePath("nested/inner.ico")));
        // QFile::exists follows a link and would report on the target, so the link itself is
        // checked this way.
        QVERIFY(QFileInfo(dir.filePath("link.ico")).isSymLink());
        QVERIFY(QFile::exists(outside.filePath("target.ico")));
    }

    void unlistableDirectoryEndsWithAFailure()
    {
        QTemporaryDir dir;
        // A directory that cannot be listed must throw, not return 0, which would look like
        // nothing to evict.
        QVERIFY_THROWS_EXCEPTION(std::exception, FaviconCacheService::evictExpiredIn(dir.filePath("missing"), now));
    }

    void createsItsDirectoryUnderAMissingCacheRootAndEvicts()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("not/yet/there");
        FaviconCacheService service(root);
        const QString cache = service.cacheDir();
        QCOMPARE(cache, QDir(root).filePath("favicons_v3"));
        QVERIFY(QFileInfo(cache).isDir());
        const QString expired = QDir(cache).filePath("old.ico");
        const QString fresh = QDir(cache).filePath("new.ico");
        // evictExpired takes no time argument, so these ages are set against the real clock, well
        // away from the 48-hour limit.
        writeSizedFile(expired, 10, QDateTime::currentDateTimeUtc().addDays(-3));
        writeSizedFile(fresh, 10, QDateTime::currentDateTimeUtc().addSecs(-60));
        awaitTask(service.evictExpired());
        QVERIFY(!QFile::exists(expired));
        QVERIFY(QFile::exists(fresh));
    }
};

OLVARIN_TEST_GUILESS(TestFaviconCacheService)
#include "tst_favicon_cache_service.moc"
