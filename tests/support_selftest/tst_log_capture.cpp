/*
 * Checks which log lines LogCapture keeps and which reach the message handler installed before it.
 * A recording handler goes in first and the capture on top of it, so a line that is passed on
 * lands in passedOnLines(). Each data row logs one line during the capture and one after text()
 * has ended it. A second test checks that debug and info output is switched on only while the
 * capture collects.
 */
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QtTest>

namespace {

// A message handler is a plain function pointer and carries no state, so the lines live in a
// static that each row has to clear first.
QStringList &passedOnLines()
{
    static QStringList lines;
    return lines;
}

void recordPassedOn(QtMsgType, const QMessageLogContext &, const QString &message)
{
    passedOnLines() << message;
}

void logThrough(const QByteArray &category, QtMsgType type, const char *message)
{
    // The category is only known at run time, so the logger is used directly; called this way it
    // also writes debug lines without asking a category's filter.
    const QMessageLogger logger("file.cpp", 1, "function", category.constData());
    switch (type) {
    case QtDebugMsg: logger.debug().noquote() << message; break;
    case QtInfoMsg: logger.info().noquote() << message; break;
    default: logger.warning().noquote() << message; break;
    }
}

} // namespace

// LogCapture takes our categories' lines as stderr shows them and passes every other line on.
class TestLogCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void takesOursAndPassesOthersOn_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("captured");
        QTest::newRow("ours, failure") << QByteArray("olvarin.Crypto") << int(QtWarningMsg)
                                       << QStringLiteral("[Crypto] key → 64 bytes\n");
        QTest::newRow("ours, tracing") << QByteArray("olvarin.RemoteWipe") << int(QtDebugMsg)
                                       << QStringLiteral("[RemoteWipe] key → 64 bytes\n");
        QTest::newRow("ours, event") << QByteArray("olvarin.MEGA") << int(QtInfoMsg)
                                     << QStringLiteral("[MEGA] key → 64 bytes\n");
        // An empty expected text marks a row whose line must not be captured.
        QTest::newRow("capitalised, not ours") << QByteArray("Crypto") << int(QtWarningMsg) << QString();
        QTest::newRow("Qt's") << QByteArray("qt.network.ssl") << int(QtWarningMsg) << QString();
        QTest::newRow("a library's") << QByteArray("qcoro.core") << int(QtWarningMsg) << QString();
        QTest::newRow("uncategorised") << QByteArray("default") << int(QtWarningMsg) << QString();
    }
    void takesOursAndPassesOthersOn()
    {
        QFETCH(QByteArray, category);
        QFETCH(int, type);
        QFETCH(QString, captured);
        passedOnLines().clear();
        const QtMessageHandler before = qInstallMessageHandler(&recordPassedOn);
        QString text;
        {
            LogCapture capture;
            logThrough(category, QtMsgType(type), "key → 64 bytes");
            text = capture.text();
            // After text() the capture is over: the line goes on as any other.
            logThrough(category, QtMsgType(type), "after");
        }
        // Restored before the comparisons: a failing QCOMPARE returns from the function and would
        // leave the recorder installed.
        qInstallMessageHandler(before);
        QCOMPARE(text, captured);
        const QStringList expectedPassedOn = captured.isEmpty() ? QStringList{"key → 64 bytes", "after"}
                                                                : QStringList{"after"};
        QCOMPARE(passedOnLines(), expectedPassedOn);
    }

    // Our categories trace only when asked; a test that reads the trace gets it while it collects.
    void turnsOnTracingWhileItCollects()
    {
        // The QtWarningMsg threshold leaves debug and info off at first, so the capture has
        // something to turn on.
        static const QLoggingCategory traced("olvarin.SelfTest", QtWarningMsg);
        QVERIFY(!traced.isDebugEnabled());
        LogCapture capture;
        QVERIFY(traced.isDebugEnabled());
        QVERIFY(traced.isInfoEnabled());
        qCDebug(traced) << "traced";
        QCOMPARE(capture.text(), QStringLiteral("[SelfTest] traced\n"));
        // The capture object is still in scope here, so it is text() that puts the levels back,
        // not the destructor.
        QVERIFY(!traced.isDebugEnabled());
        QVERIFY(!traced.isInfoEnabled());
        QVERIFY(traced.isWarningEnabled());
    }
};

OLVARIN_TEST_APPLESS(TestLogCapture)
#include "tst_log_capture.moc"
