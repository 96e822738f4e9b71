/*
 * Pins the exact CBOR bytes that passkeyAttestationObject() builds from hand-written inputs, then
 * checks how two failures surface as a PasskeyAuthenticatorError: a statement that breaks off half
 * way, and an assertion asked for with no security key. The rows of the data function feed the
 * byte comparison, one run per row. The last test looks at the real /dev, so its outcome depends
 * on the machine, and it skips itself where a hidraw node exists.
 */
#include "platform/passkey/attestation_object.h"
#include "platform/passkey/fido2_authenticator.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QtTest>

class TestPasskeyPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bytes in full: keys in CTAP2's canonical order, the shortest heads, and the
    // authenticator's statement carried as it was encoded.
    void attestationObjectBytes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArray>("authData");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray fmt = QByteArray::fromHex("63666d74");
        const QByteArray attStmt = QByteArray::fromHex("6761747453746d74");
        const QByteArray authDataKey = QByteArray::fromHex("686175746844617461");
        // An empty statement is expected as a0, the empty CBOR map, and empty authenticator data
        // as 40, a byte string of length zero. Neither entry is dropped, so the outer map head
        // stays a3, three pairs, in each row.
        QTest::newRow("none, no authenticator data")
            << "none" << QByteArray() << QByteArray()
            << QByteArray::fromHex("a3") + fmt + QByteArray::fromHex("646e6f6e65") + attStmt + QByteArray::fromHex("a0")
                   + authDataKey + QByteArray::fromHex("40");
        // {"alg": -7, "sig": 71 octets, "x5c": [3 octets]}
        const QByteArray packed = QByteArray::fromHex("a363616c6726637369675847") + QByteArray(71, 's')
                                  + QByteArray::fromHex("637835638143010203");
        // A CBOR head holds lengths up to 23 in itself. 37 is beyond that, so the head is 58
        // followed by one length byte: 0x25 = 37.
        QTest::newRow("packed statement, 37 octets of data")
            << "packed" << packed << QByteArray(37, 'd')
            << QByteArray::fromHex("a3") + fmt + QByteArray::fromHex("667061636b6564") + attStmt + packed + authDataKey
                   + QByteArray::fromHex("5825") + QByteArray(37, 'd');
        // 300 does not fit one length byte, so the head becomes 59 with two bytes, high byte
        // first: 0x012c = 256 + 44 = 300.
        QTest::newRow("300 octets of data")
            << "none" << QByteArray() << QByteArray(300, 'd')
            << QByteArray::fromHex("a3") + fmt + QByteArray::fromHex("646e6f6e65") + attStmt + QByteArray::fromHex("a0")
                   + authDataKey + QByteArray::fromHex("59012c") + QByteArray(300, 'd');
    }
    void attestationObjectBytes()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, statement);
        QFETCH(QByteArray, authData);
        QFETCH(QByteArray, expected);
        // Compared as hex text, so that a mismatch prints readable digits.
        QCOMPARE(passkeyAttestationObject(format, statement, authData).toHex(), expected.toHex());
    }

    void unreadableStatementFailsTheCeremony()
    {
        // The input announces three pairs and a three-character key, then ends. Only the
        // ceremony's own error type is caught here; any other exception leaves the function and
        // fails the test.
        try {
            passkeyAttestationObject(QStringLiteral("packed"), QByteArray::fromHex("a363"), QByteArray(37, 'd'));
            QFAIL("an attestation object around a broken statement");
        } catch (const PasskeyAuthenticatorError &error) {
            QCOMPARE(error.kind(), PasskeyAuthenticatorError::Kind::Other);
        }
    }

    // Without a security key plugged in, a ceremony fails as "device not supported" (the
    // layer itself stays available); it never hangs waiting for one.
    void withoutASecurityKeyACeremonyIsNotSupported()
    {
        // Device nodes are not regular files, so QDir::System is needed for the listing to include
        // them.
        if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("hidraw*")}, QDir::System).isEmpty())
            QSKIP("a HID device is present: it may be a security key that would wait for a touch");
        Fido2Authenticator authenticator;
        QVERIFY(authenticator.isAvailable());
        PasskeyAssertionRequest request;
        request.rpId = QStringLiteral("example.org");
        // 32 octets is the length of a SHA-256 digest, which is what WebAuthn uses for the client
        // data hash.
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
