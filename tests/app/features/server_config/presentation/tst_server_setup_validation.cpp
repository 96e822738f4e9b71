/*
 * Checks the two pure functions that decide whether the form's texts may be tested and saved, one
 * table of rows for each. Both accept an empty text, since addresses and pin are optional, and
 * both judge the text exactly as it is passed in.
 */
#include "features/server_config/presentation/server_setup_validation.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

// The URL and pin rules of the server setup form.
class TestServerSetupValidation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("http with port") << "http://192.168.1.10:8080" << true;
        QTest::newRow("https host") << "https://vault.example.com" << true;
        QTest::newRow("ftp is accepted too") << "ftp://files.example.com" << true;
        // Letters, digits and dots may form a scheme, so the part before the colon passes as one.
        // A scheme cannot begin with a digit, which is why the IP address in the next row fails.
        QTest::newRow("host and port: the host is the scheme") << "srv.local:8080" << true;
        QTest::newRow("IP address without scheme") << "192.168.1.10:8080" << false;
        QTest::newRow("bare IP address") << "192.168.1.10" << false;
        QTest::newRow("bare host name") << "vault.example.com" << false;
        // The function does not trim, so a caller that wants to allow blanks has to remove them
        // first.
        QTest::newRow("leading space, as typed") << " http://x" << false;
    }
    void urls()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidServerUrl(text), valid);
    }

    void pins_data()
    {
        const QString digits = QStringLiteral("AB").repeated(32);
        QStringList pairs;
        // 32 different pairs, from 00, 07 and 0E up to D9, since 31 * 7 is 217. The field width of
        // 2 keeps the leading zero, without which the digits would not add up to 64.
        for (int i = 0; i < 32; ++i)
            pairs << QStringLiteral("%1").arg(i * 7 % 256, 2, 16, QLatin1Char('0')).toUpper();
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("only spaces") << "   " << true;
        QTest::newRow("32 upper-case pairs with colons") << pairs.join(':') << true;
        QTest::newRow("pairs with spaces, surrounded by blanks") << " " + pairs.join(' ') + "\n" << true;
        QTest::newRow("64 lower-case digits") << digits.toLower() << true;
        QTest::newRow("63 digits") << digits.left(63) << false;
        QTest::newRow("65 digits") << digits + "A" << false;
        // 64 characters in all, so the length is right and only the check of the digits can turn
        // it down.
        QTest::newRow("a G among 64") << "G" + digits.mid(1) << false;
        QTest::newRow("hyphens are no separator") << pairs.join('-') << false;
    }
    void pins()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidCertificatePin(text), valid);
    }
};

OLVARIN_TEST_GUILESS(TestServerSetupValidation)
#include "tst_server_setup_validation.moc"
