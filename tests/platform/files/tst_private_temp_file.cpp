/*
 * Checks how a suggested name becomes a private temporary file: privateTempBaseName() cuts it down
 * to a bare file name or refuses it, and writePrivateTempFile() creates a new file, numbered if
 * the name is taken. init() points XDG_RUNTIME_DIR at m_root, so the files land in dir();
 * cleanup() empties it, so each test starts its numbering afresh.
 */
#include "platform/files/private_temp_file.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestPrivateTempFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString dir() const { return m_root.path() + QStringLiteral("/olvarin"); }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one, which the link's
        // target is expected to be.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

private Q_SLOTS:
    void init() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.path())); }
    void cleanup()
    {
        QDir(dir()).removeRecursively();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void baseName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected"); // "(none)": refused
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("climbing path") << "../../x"
                                       << "x";
        QTest::newRow("absolute path") << "/etc/passwd"
                                       << "passwd";
        // Inserted through arg(), because a plain C string would end at the NUL.
        QTest::newRow("NUL inside") << QStringLiteral("a%1b.txt").arg(QChar(0)) << "ab.txt";
        QTest::newRow("hidden name kept") << ".profile"
                                          << ".profile";
        QTest::newRow("backslash is a character here") << "a\\b"
                                                       << "a\\b";
        QTest::newRow("empty") << ""
                               << "(none)";
        QTest::newRow("dir only") << "a/"
                                  << "(none)";
        QTest::newRow("dot") << "."
                             << "(none)";
        // The last part counts, not the first: "x/.." comes down to "..", which names a directory.
        QTest::newRow("dot dot") << "x/.."
                                 << "(none)";
        QTest::newRow("only NUL") << QString(QChar(0)) << "(none)";
    }
    void baseName()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(privateTempBaseName(given).value_or(QStringLiteral("(none)")), expected);
    }

    // Exclusive creation: a taken name, or a link planted under it, gets a suffix; neither the
    // file there nor the link's target is touched. Owner read/write only, never executable.
    void newFilesNeverReplaceOrFollow()
    {
        // This first write also creates dir(), which the symlink below needs.
        const QString first = writePrivateTempFile(QStringLiteral("report.pdf"), "one");
        QCOMPARE(first, dir() + QStringLiteral("/report.pdf"));
        const QString target = m_root.path() + QStringLiteral("/target");
        // Created empty, so that anything written through the link would show.
        QFile(target).open(QIODevice::WriteOnly);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(dir() + QStringLiteral("/report (2).pdf")).constData()),
                 0);
        // "report.pdf" is taken by the first file and "report (2).pdf" by the link, so the number
        // moves on to 3, still before the extension.
        const QString third = writePrivateTempFile(QStringLiteral("report.pdf"), "three");
        QCOMPARE(third, dir() + QStringLiteral("/report (3).pdf"));
        QCOMPARE(contents(first), QByteArray("one"));
        QCOMPARE(contents(third), QByteArray("three"));
        QCOMPARE(contents(target), QByteArray());
        QCOMPARE(writePrivateTempFile(QStringLiteral(".profile"), "x"), dir() + QStringLiteral("/.profile"));
        // A leading dot starts no extension, so the number goes at the end.
        QCOMPARE(writePrivateTempFile(QStringLiteral(".profile"), "x"), dir() + QStringLiteral("/.profile (2)"));
        ::umask(0);
        // With the umask at 0 nothing is masked out, so the 0600 below must come from the mode the
        // code asks for.
        const QString loose = writePrivateTempFile(QStringLiteral("run.sh"), "#!/bin/sh");
        ::umask(077);
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(loose).constData(), &info), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits too, so none of them may be
        // set either.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
};

OLVARIN_TEST_GUILESS(TestPrivateTempFile)
#include "tst_private_temp_file.moc"
