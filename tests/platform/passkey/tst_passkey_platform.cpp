#include "platform/passkey/cbor_writer.h"
#include "platform/passkey/fido2_authenticator.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QtTest>

class TestPasskeyPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Encodings from RFC 8949, appendix A, around every change of the head's width.
    void cborItems_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("0") << CborWriter().integer(0).data() << QByteArray::fromHex("00");
        QTest::newRow("23") << CborWriter().integer(23).data() << QByteArray::fromHex("17");
        QTest::newRow("24") << CborWriter().integer(24).data() << QByteArray::fromHex("1818");
        QTest::newRow("255") << CborWriter().integer(255).data() << QByteArray::fromHex("18ff");
        QTest::newRow("256") << CborWriter().integer(256).data() << QByteArray::fromHex("190100");
        QTest::newRow("65536") << CborWriter().integer(65536).data() << QByteArray::fromHex("1a00010000");
        QTest::newRow("1000000000000") << CborWriter().integer(1000000000000).data()
                                       << QByteArray::fromHex("1b000000e8d4a51000");
        QTest::newRow("-1") << CborWriter().integer(-1).data() << QByteArray::fromHex("20");
        QTest::newRow("-7 (ES256)") << CborWriter().integer(-7).data() << QByteArray::fromHex("26");
        QTest::newRow("-257 (RS256)") << CborWriter().integer(-257).data() << QByteArray::fromHex("390100");
        QTest::newRow("empty bytes") << CborWriter().bytes({}).data() << QByteArray::fromHex("40");
        QTest::newRow("4 bytes") << CborWriter().bytes(QByteArray::fromHex("01020304")).data()
                                 << QByteArray::fromHex("4401020304");
        QTest::newRow("text with a non-ASCII letter") << CborWriter().text(QStringLiteral("\u00fc")).data()
                                                      << QByteArray::fromHex("62c3bc");
        QTest::newRow("{1: 2, 3: 4}") << CborWriter().map(2).integer(1).integer(2).integer(3).integer(4).data()
                                      << QByteArray::fromHex("a201020304");
        QTest::newRow("[1, [2, 3]]") << CborWriter().array(2).integer(1).array(2).integer(2).integer(3).data()
                                     << QByteArray::fromHex("8201820203");
        QTest::newRow("a 300-byte string") << CborWriter().bytes(QByteArray(300, 'a')).data().left(3)
                                           << QByteArray::fromHex("59012c");
    }
    void cborItems()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded.toHex(), expected.toHex());
    }

    // Without a security key plugged in, a ceremony fails as "device not supported" (the
    // layer itself stays available); it never hangs waiting for one.
    void withoutASecurityKeyACeremonyIsNotSupported()
    {
        if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("hidraw*")}, QDir::System).isEmpty())
            QSKIP("a HID device is present: it may be a security key that would wait for a touch");
        Fido2Authenticator authenticator;
        QVERIFY(authenticator.isAvailable());
        PasskeyAssertionRequest request;
        request.rpId = QStringLiteral("example.org");
        request.clientDataHash = QByteArray(32, 'h');
        try {
            Fido2Authenticator::getAssertionNow(request);
            QFAIL("an assertion without a device");
        } catch (const PasskeyAuthenticatorError &error) {
            QCOMPARE(error.kind(), PasskeyAuthenticatorError::Kind::DeviceNotSupported);
            QCOMPARE(error.detail(), QStringLiteral("no_security_key"));
        }
    }
};

OLVARIN_TEST_GUILESS(TestPasskeyPlatform)
#include "tst_passkey_platform.moc"
