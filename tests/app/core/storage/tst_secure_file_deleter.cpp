/*
 * Checks how files holding sensitive content are wiped and removed, by running the deleter on real
 * files in a temporary directory. A fresh directory is made before a test runs, so paths such as
 * "victim" or "copy" start out unused. Most deletion cases start a LogCapture before the call and
 * compare both the returned bool and the logged text, because the two together tell a quiet
 * outcome from a reported failure. The later cases cover the clean-up of the private temp
 * directory and the zeroing of a buffer in memory.
 */
#include "core/storage/secure_file_deleter.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The QFile closes when the helper returns, so the content has reached the file before the test
// goes on. QVERIFY returns from this helper on failure, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestSecureFileDeleter : public QObject
{
    Q_OBJECT
private:
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which removes the files
    // the last test left.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void missingFileIsFalseAndQuiet()
    {
        // Capturing must begin before the call, otherwise a message logged by it would be missed
        // and the empty comparison would prove nothing.
        LogCapture capture;
        QVERIFY(!awaitTask(SecureFileDeleter::deleteFile(path("nothing"))));
        QCOMPARE(capture.text(), QString());
    }

    void deletedFilesLeaveNoContentBehind_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("passes");
        QTest::newRow("empty") << QByteArray() << 1;
        QTest::newRow("10 bytes, 3 passes") << QByteArray("0123456789") << 3;
        QTest::newRow("default pass") << QByteArray("secret") << 1;
        QTest::newRow("odd size") << QByteArray(4099, 'x') << 2;
        // Zero overwriting passes must still leave the witness empty, so emptying the file may not
        // depend on a pass having run.
        QTest::newRow("no passes") << QByteArray("abc") << 0;
    }
    void deletedFilesLeaveNoContentBehind()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, passes);
        writeFile(path("victim"), content);
        // A second name for the same file shows what became of its contents.
        QVERIFY(::link(QFile::encodeName(path("victim")).constData(), QFile::encodeName(path("witness")).constData())
                == 0);
        LogCapture capture;
        QVERIFY(awaitTask(SecureFileDeleter::deleteFile(path("victim"), passes)));
        QCOMPARE(capture.text(), QString());
        QVERIFY(!QFileInfo::exists(path("victim")));
        // Unlinking takes away one name while the inode lives on through the hard link. Size 0
        // here therefore means the file itself was truncated before its name went: for
        // "0123456789" the witness would otherwise still have 10 bytes.
        QCOMPARE(QFileInfo(path("witness")).size(), 0);
    }

    // Two clean-ups of one file at once (the start-up's and a reset's) share one wipe: neither
    // finds the file removed by the other and calls it a failure.
    void wipesOfOneFileAtOnceBothSucceed()
    {
        writeFile(path("copy"), QByteArray(8 << 20, 'v'));
        LogCapture capture;
        QCoro::Task<bool> first = SecureFileDeleter::deleteFile(path("copy"), 3);
        // QCoro tasks start running when called, so both operations are under way before either is
        // awaited.
        QCoro::Task<bool> second = SecureFileDeleter::removeFile(path("copy"), 3);
        // The later call is awaited first, so its success does not rest on the earlier one having
        // been collected.
        QVERIFY(awaitTask(std::move(second)));
        QVERIFY(awaitTask(std::move(first)));
        QCOMPARE(capture.text(), QString());
        QVERIFY(!QFileInfo::exists(path("copy")));
    }

    void removingAMissingFileSucceeds()
    {
        LogCapture capture;
        // Unlike deleteFile, which returns false for a missing file, removeFile reports whether
        // the file is gone, so nothing to do counts as success.
        QVERIFY(awaitTask(SecureFileDeleter::removeFile(path("nothing"))));
        QCOMPARE(capture.text(), QString());
    }

    void unwritableFileIsRemovedPlainly()
    {
        // Root bypasses permission bits, so the read-only file could be opened for writing and the
        // failure would not arise.
        if (::geteuid() == 0)
            QSKIP("root may write any file");
        writeFile(path("readonly"), "data");
        QFile::setPermissions(path("readonly"), QFile::ReadOwner);
        LogCapture capture;
        // False means the wipe failed, not that the file remains: the name is still removed, as
        // the last check shows.
        QVERIFY(!awaitTask(SecureFileDeleter::deleteFile(path("readonly"))));
        QVERIFY(capture.text().startsWith("[SecureFileDeleter] deleteFile failed: "));
        QVERIFY(!QFileInfo::exists(path("readonly")));
    }

    void linkIsRemovedWithoutTouchingItsTarget()
    {
        writeFile(path("target"), "keep me");
        QVERIFY(QFile::link(path("target"), path("link")));
        LogCapture capture;
        QVERIFY(!awaitTask(SecureFileDeleter::deleteFile(path("link"))));
        QVERIFY(capture.text().startsWith("[SecureFileDeleter] deleteFile failed: "));
        // isSymLink looks at the link itself; exists() would follow it and answer for the target.
        QVERIFY(!QFileInfo(path("link")).isSymLink());
        QFile target(path("target"));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("keep me"));
    }

    void cleanTempDirWipesOnlyPlainFilesOfThePrivateDir()
    {
        QTemporaryDir runtime;
        // The private directory is "olvarin" below XDG_RUNTIME_DIR, so the variable must point at
        // the test's own tree before cleanTempDir runs.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString temp = runtime.path() + "/olvarin";
        QVERIFY(QDir().mkpath(temp + "/sub"));
        writeFile(temp + "/a.pdf", "attachment a");
        writeFile(temp + "/b", "");
        writeFile(temp + "/sub/inner", "stays");
        writeFile(path("outside"), "outside");
        QVERIFY(QFile::link(path("outside"), temp + "/link"));
        // Opening a FIFO for writing can block until a reader appears, so the clean-up has to pass
        // over it by its type.
        QVERIFY(::mkfifo(QFile::encodeName(temp + "/fifo").constData(), 0600) == 0);
        // Something of ours in the shared /tmp is not the private directory's business.
        QTemporaryFile shared(QDir::tempPath() + "/olvarin-test-XXXXXX");
        QVERIFY(shared.open());

        // The 2 are a.pdf and b; the empty file counts as well, while the subdirectory, link and
        // FIFO do not.
        QCOMPARE(awaitTask(SecureFileDeleter::cleanTempDir()), 2);

        QVERIFY(!QFileInfo::exists(temp + "/a.pdf"));
        QVERIFY(!QFileInfo::exists(temp + "/b"));
        QVERIFY(QFileInfo::exists(temp + "/sub/inner"));
        QVERIFY(QFileInfo(temp + "/link").isSymLink());
        QVERIFY(QFileInfo::exists(temp + "/fifo"));
        // 7 is the length of "outside": the link in the temp directory led to no truncation of its
        // target.
        QCOMPARE(QFileInfo(path("outside")).size(), 7);
        QVERIFY(QFileInfo::exists(shared.fileName()));

        // With the runtime directory absent and the cache location pointing into the same empty
        // tree, there is nothing to wipe and the count is 0.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path() + "/does-not-exist"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(runtime.path() + "/cache"));
        QCOMPARE(awaitTask(SecureFileDeleter::cleanTempDir()), 0);
    }

    void zeroBytesClearsInPlace()
    {
        QByteArray bytes(64, '\x5a');
        // constData() does not detach, so this is the address of the buffer in use. Finding the
        // same address afterwards shows the bytes were overwritten where they lay, not replaced by
        // a new zeroed array with the old one left in memory.
        const char *data = bytes.constData();
        SecureFileDeleter::zeroBytes(bytes);
        QCOMPARE(bytes, QByteArray(64, '\0'));
        QCOMPARE(bytes.constData(), data);
    }
};

OLVARIN_TEST_GUILESS(TestSecureFileDeleter)
#include "tst_secure_file_deleter.moc"
