#include "features/vault/domain/attachment_files.h"

#include "core/errors.h"
#include "support/await_task.h"
#include "support/held_worker_runner.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestAttachmentFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QStringList files() const
    {
        return QDir(m_root.path() + QStringLiteral("/olvarin")).entryList(QDir::Files | QDir::Hidden);
    }
    template<typename T>
    static QString failureOf(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const std::exception &e) {
            return displayTextOf(e);
        }
        return QStringLiteral("(no failure)");
    }

private Q_SLOTS:
    void init() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.path())); }
    void cleanup() { QDir(m_root.path() + QStringLiteral("/olvarin")).removeRecursively(); }

    // Files of a session that ended are wiped, and a write begun in it leaves nothing behind.
    void sessionEndWipesAndRefuses()
    {
        // Jobs run when the test says, so that the late write below is still under way when the
        // session ends, however fast the disk.
        HeldWorkerRunner runner;
        AttachmentFiles store(runner);
        const quint64 session = store.session();
        QCoro::Task<QString> writingA = store.write(QStringLiteral("dir/a.txt"), "alpha", session);
        QCoro::Task<QString> writingB = store.write(QStringLiteral("b.txt"), "beta", session);
        runner.runAll();
        const QString a = awaitTask(std::move(writingA));
        const QString b = awaitTask(std::move(writingB));
        QCOMPARE(files(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(failureOf(store.write(QStringLiteral(".."), "x", session)),
                 QStringLiteral("Exception: invalid_file_name"));

        store.discard({a});
        QTRY_COMPARE(files(), QStringList{"b.txt"});
        QCOMPARE(store.paths(), QStringList{b});

        // The session ends while a write is under way.
        QCoro::Task<QString> late = store.write(QStringLiteral("late.txt"), QByteArray(4 << 20, 'z'), session);
        store.endSession();
        runner.runAll();
        QCOMPARE(failureOf(std::move(late)), QStringLiteral("Exception: vault_locked"));
        QCOMPARE(failureOf(store.write(QStringLiteral("after.txt"), "x", session)),
                 QStringLiteral("Exception: vault_locked"));
        QTRY_COMPARE(files(), QStringList());
        QCOMPARE(store.paths(), QStringList());
    }
};

OLVARIN_TEST_GUILESS(TestAttachmentFiles)
#include "tst_attachment_files.moc"
