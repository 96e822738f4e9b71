#include "platform/debug_log.h"
#include "platform/platform_logging.h"
#include "test_main/olvarin_test.h"

#include <QLoggingCategory>
#include <QtTest>

// A line on stderr shows its category as the bracketed tag, and our categories are on at every
// level until the logging rules say otherwise.
class TestDebugLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase()
    {
        // Qt's own default, for whatever runs after this test in the same process.
        qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    }

    void lineShowsItsCategoryAsTag_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("ours, failure") << QByteArray("Crypto") << int(QtWarningMsg)
                                       << QStringLiteral("[Crypto] unlock failed: wrong key");
        QTest::newRow("ours, tracing") << QByteArray("RemoteWipe") << int(QtDebugMsg)
                                       << QStringLiteral("[RemoteWipe] unlock failed: wrong key");
        QTest::newRow("ours, event") << QByteArray("MEGA") << int(QtInfoMsg)
                                     << QStringLiteral("[MEGA] unlock failed: wrong key");
        QTest::newRow("Qt's") << QByteArray("qt.network.ssl") << int(QtWarningMsg)
                              << QStringLiteral("[qt.network.ssl] unlock failed: wrong key");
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
        useTaggedLogLines();
        const QMessageLogContext context("file.cpp", 1, "function", category.constData());
        QCOMPARE(qFormatLogMessage(QtMsgType(type), context, QStringLiteral("unlock failed: wrong key")), line);
    }

    void everyLevelIsOnByDefault()
    {
        QVERIFY(lcState().isDebugEnabled());
        QVERIFY(lcState().isInfoEnabled());
        QVERIFY(lcState().isWarningEnabled());
        QVERIFY(lcState().isCriticalEnabled());
    }
};

OLVARIN_TEST_APPLESS(TestDebugLog)
#include "tst_debug_log.moc"
