/*
 * Checks where privateTempDirPath() places its directory, that only the owner can enter it, and
 * that a link in its place is refused. The tests steer it through XDG_RUNTIME_DIR and
 * XDG_CACHE_HOME, which cleanup() unsets so that no setting reaches the next test.
 */
#include "platform/files/private_temp_dir.h"
#include "platform/platform_error.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// lstat() looks at a link itself, not its target. If it fails, the zeroed struct gives 0, which
// matches no expected mode.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}
} // namespace

class TestPrivateTempDir : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
    }

    void createdPrivateUnderTheRuntimeDir()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.path()));
        const QString dir = privateTempDirPath();
        QCOMPARE(dir, m_root.path() + "/olvarin");
        QCOMPARE(modeOf(dir), 0700);
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        // The mode was just widened to 0755: a second call must return the same path and narrow it
        // again.
        QCOMPARE(privateTempDirPath(), dir);
        QCOMPARE(modeOf(dir), 0700);
    }

    void fallsBackToTheCacheDirNeverTmp()
    {
        // Set but empty counts as no runtime directory.
        qputenv("XDG_RUNTIME_DIR", "");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.path() + "/cache"));
        const QString dir = privateTempDirPath();
        QVERIFY2(dir.startsWith(m_root.path() + "/cache/"), qPrintable(dir));
        QCOMPARE(modeOf(dir), 0700);
    }

    void linkInPlaceOfTheDirectoryIsRefused()
    {
        QTemporaryDir runtime;
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), runtime.path() + "/olvarin"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QVERIFY_THROWS_EXCEPTION(PlatformError, privateTempDirPath());
    }
};

OLVARIN_TEST_GUILESS(TestPrivateTempDir)
#include "tst_private_temp_dir.moc"
