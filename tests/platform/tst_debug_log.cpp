/*
 * Captures formatted log lines and compares them with the tagged form that useTaggedLogLines()
 * sets up. The recording handler formats each message with the pattern in force and appends it to
 * the list behind writtenLines(), so handler and pattern must both be in place before a message is
 * logged. Both are global to the process, which is why cleanupTestCase() puts them back. The
 * second test writes nothing and reads only which levels a category has switched on.
 */
#include "platform/debug_log.h"
#include "foundation/foundation_logging.h"
#include "test_main/olvarin_test.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QtTest>

namespace {

QStringList &writtenLines()
{
    // Qt takes the message handler as a plain function pointer, which cannot carry state, so
    // handler and test share this list.
    static QStringList lines;
    return lines;
}

// Stands for Qt's own handler, which formats the line with the pattern.
void recordWrittenLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    writtenLines() << qFormatLogMessage(type, context, message);
}

} // namespace

// A line on stderr shows its category as the bracketed tag, ours without their prefix, and our
// categories give warnings but no info or tracing until the logging rules ask for them.
class TestDebugLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase()
    {
        // Qt's own defaults, for whatever runs after this test in the same process.
        qInstallMessageHandler(nullptr);
        // The if-category part prints the prefix only for a category other than "default".
        qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    }

    void lineShowsItsCategoryAsTag_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("ours, failure") << QByteArray("olvarin.Crypto") << int(QtWarningMsg)
                                       << QStringLiteral("[Crypto] unlock failed: wrong key");
        QTest::newRow("ours, tracing") << QByteArray("olvarin.RemoteWipe") << int(QtDebugMsg)
                                       << QStringLiteral("[RemoteWipe] unlock failed: wrong key");
        QTest::newRow("ours, event") << QByteArray("olvarin.MEGA") << int(QtInfoMsg)
                                     << QStringLiteral("[MEGA] unlock failed: wrong key");
        // Only our own prefix is cut off: a dotted name from elsewhere stays whole between the
        // brackets.
        QTest::newRow("Qt's") << QByteArray("qt.network.ssl") << int(QtWarningMsg)
                              << QStringLiteral("[qt.network.ssl] unlock failed: wrong key");
        // The default category gets no tag at all, not an empty pair of brackets.
        QTest::newRow("uncategorised") << QByteArray("default") << int(QtWarningMsg)
                                       << QStringLiteral("unlock failed: wrong key");
    }
    void lineShowsItsCategoryAsTag()
    {
        QFETCH(QByteArray, category);
        QFETCH(int, type);
        QFETCH(QString, line);
        if (qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN"))
            QSKIP("QT_MESSAGE_PATTERN replaces the pattern under test");
        qInstallMessageHandler(recordWrittenLine);
        useTaggedLogLines();
        // The list outlives a row, and the comparison below expects exactly one line.
        writtenLines().clear();
        // Logging through QMessageLogger with a category name does not ask whether that category
        // is enabled, so the debug and info rows are written although those levels are off by
        // default.
        const QMessageLogger logger("file.cpp", 1, "function", category.constData());
        switch (QtMsgType(type)) {
        case QtDebugMsg: logger.debug().noquote() << "unlock failed: wrong key"; break;
        case QtInfoMsg: logger.info().noquote() << "unlock failed: wrong key"; break;
        default: logger.warning().noquote() << "unlock failed: wrong key"; break;
        }
        QCOMPARE(writtenLines(), QStringList{line});
    }

    void warningsAreOnAndTracingOffByDefault()
    {
        QCOMPARE(QByteArray(lcState().categoryName()), QByteArray("olvarin.State"));
        // These are the values without logging rules: QT_LOGGING_RULES or a qtlogging.ini that
        // names the category would change them.
        QVERIFY(!lcState().isDebugEnabled());
        QVERIFY(!lcState().isInfoEnabled());
        QVERIFY(lcState().isWarningEnabled());
        QVERIFY(lcState().isCriticalEnabled());
    }
};

OLVARIN_TEST_APPLESS(TestDebugLog)
#include "tst_debug_log.moc"
