/*
 * Drives failures through the reporting helpers and checks what comes out at the other end. One
 * test raises the same coded exception from a detached coroutine and from a plain callable, and
 * expects the shared reporter to signal it once with its display text. The other captures thrown
 * values as exception pointers and compares their display forms. Both take their cases from data
 * tables.
 */
#include "core/error_reporter.h"
#include "core/errors.h"
#include "test_main/olvarin_test.h"

#include <QSignalSpy>
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <QtTest>

namespace {

// The code is taken by value so that the coroutine frame owns a copy across the suspension; a
// reference to the caller's temporary would dangle by the time of the throw.
QCoro::Task<> failLater(QString code)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw CodedException(code);
}

} // namespace

class TestErrorReporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failuresAreShownNotSwallowed_data()
    {
        QTest::addColumn<bool>("fromCoroutine");
        QTest::newRow("coroutine started without waiting") << true;
        QTest::newRow("event handler") << false;
    }
    void failuresAreShownNotSwallowed()
    {
        QFETCH(bool, fromCoroutine);
        // The spy is attached before the failure is raised, as a signal emitted during the call
        // would otherwise be missed.
        QSignalSpy reported(&ErrorReporter::instance(), &ErrorReporter::errorReported);
        if (fromCoroutine)
            launchReported(failLater(QStringLiteral("vault_not_loaded")), QStringLiteral("test"));
        else
            runReported([] { throw CodedException(QStringLiteral("vault_not_loaded")); }, QStringLiteral("test"));
        // The coroutine fails only once the event loop has run its 5 ms timer, so this waits. It
        // also returns on failure, which keeps at(0) below off an empty list.
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported.at(0).at(0).toString(), QString("Exception: vault_not_loaded"));
    }

    void describeUsesTheDisplayForms_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("coded") << 0 << "Exception: no_cache";
        QTest::newRow("state") << 1 << "Bad state: Vault not unlocked";
        QTest::newRow("other") << 2 << "plain";
        QTest::newRow("format") << 3 << "FormatException: cipher_missing";
        QTest::newRow("not a std::exception") << 4 << "unknown error";
    }
    void describeUsesTheDisplayForms()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        std::exception_ptr error;
        try {
            if (kind == 0)
                throw CodedException(QStringLiteral("no_cache"));
            if (kind == 1)
                throw StateError(QStringLiteral("Vault not unlocked"));
            if (kind == 3)
                throw FormatError(QStringLiteral("cipher_missing"));
            if (kind == 4)
                throw 42;
            // Kind 2 has no branch above and falls through to here.
            throw std::runtime_error("plain");
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(displayTextOf(error), text);
    }
};

OLVARIN_TEST_GUILESS(TestErrorReporter)
#include "tst_error_reporter.moc"
