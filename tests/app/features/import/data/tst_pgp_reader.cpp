/*
 * Checks the OpenPGP code used for import against key and message fixtures made with gpg and
 * against packets put together by hand. A secret key goes from armoured text through unlocking to
 * a list of usable keys, and a message is decrypted with such a list; what comes out is compared
 * with the fixtures' manifest or a known plaintext. The tests keep two outcomes apart: a
 * FormatError with a fixed text, and an empty result for input that cannot be opened or used. The
 * small builders at the top make packets whose octets are known exactly.
 */
#include "features/import/data/openpgp/pgp_message.h"
#include "features/import/data/openpgp/pgp_packets.h"
#include "features/import/data/openpgp/pgp_secret_key.h"
#include "support/proton_fixtures.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

SecureBytes passphraseFor(const QString &keyName)
{
    return keyName == QLatin1String("plain") ? SecureBytes()
                                             : SecureBytes::fromByteArray(ProtonFixtures::passphrase().toUtf8());
}

QList<PgpSecretKey> fixtureKeys(const QString &keyName)
{
    const QJsonObject key = ProtonFixtures::key(keyName);
    return unlockPgpSecretKeys(ProtonFixtures::text(key.value(QStringLiteral("file")).toString()),
                               passphraseFor(keyName));
}

QString pgpFormatFailure(const std::function<void()> &run)
{
    // Only FormatError is turned into a text; another exception goes on to the test. An empty text
    // therefore means that no format failure was raised.
    try {
        run();
    } catch (const FormatError &error) {
        return error.message();
    }
    return QString();
}

// A new-format packet with a one-octet length.
QByteArray packet(int tag, const QByteArray &body)
{
    // 0xC0 sets the packet bit and the new-format bit, so tag 11 gives 0xCB. The body must stay
    // below 192 octets: from there on the first length octet announces a longer form. A literal
    // with the 32-octet key comes to 42.
    return QByteArray(1, char(0xC0 | tag)) + char(body.size()) + body;
}

QByteArray literalPacket(const QByteArray &data)
{
    // The body is the format letter b, a name length of 4, the name itself (6 octets together), a
    // date of four zero octets and then the data.
    return packet(PgpTag::kLiteralData, QByteArray("b\x04name", 6) + QByteArray(4, '\0') + data);
}

// A compressed-data packet of `algorithm` around `inner`, ZLIB (2) or raw deflate (1).
QByteArray compressedPacket(int algorithm, const QByteArray &inner)
{
    QByteArray zlib = qCompress(inner).sliced(4); // the big-endian size prefix is Qt's own
    if (algorithm == 1)
        zlib = zlib.sliced(2).chopped(4); // header and Adler-32 off: raw deflate
    const QByteArray body = QByteArray(1, char(algorithm)) + zlib;
    // Tag 8 with the five-octet length form, 0xFF and then four octets from high to low. packet()
    // would not do, as a compressed megabyte of zeros still takes far more than 191 octets.
    return QByteArray(1, char(0xC8)) + char(0xFF) + char(body.size() >> 24) + char(body.size() >> 16)
           + char(body.size() >> 8) + char(body.size()) + body;
}

// A version 4 secret-key packet body of an RSA key with tiny numbers, up to its usage octet.
QByteArray rsaKeyHead()
{
    // Octet by octet: version 4, four octets of creation time, algorithm 1 (RSA) at offset 5, then
    // two numbers, each with its bit count first: 8 bits for C5, 2 bits for 03. The length 12 is
    // given because the zero octets would otherwise end the text. Rows append the usage octet, or
    // replace octet 0 or 5.
    return QByteArray("\x04\x00\x00\x00\x00\x01\x00\x08\xC5\x00\x02\x03", 12);
}

} // namespace

class TestPgpReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // gpg lists the primary key first, then the subkey; an EdDSA primary gives no key of ours,
    // only its ECDH subkey.
    void fingerprintsAndKeyIdsEqualGpgs_data()
    {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<int>("firstReadable");
        QTest::newRow("RSA-2048 primary and subkey") << "rsa" << 0;
        QTest::newRow("Ed25519 primary, Cv25519 subkey") << "ecc" << 1;
        QTest::newRow("stored without passphrase") << "plain" << 1;
    }
    void fingerprintsAndKeyIdsEqualGpgs()
    {
        QFETCH(QString, keyName);
        QFETCH(int, firstReadable);
        const QJsonObject key = ProtonFixtures::key(keyName);
        const QList<PgpSecretKey> keys = fixtureKeys(keyName);
        QStringList fingerprints, keyIds;
        for (const PgpSecretKey &k : keys) {
            fingerprints.append(QString::fromLatin1(k.fingerprint.toHex()));
            keyIds.append(QString::fromLatin1(k.keyId.toHex()));
        }
        QStringList expectedFingerprints, expectedIds;
        for (const QJsonValue &v : key.value(QStringLiteral("fingerprints")).toArray())
            expectedFingerprints.append(v.toString());
        for (const QJsonValue &v : key.value(QStringLiteral("keyIds")).toArray())
            expectedIds.append(v.toString());
        QCOMPARE(fingerprints, expectedFingerprints.mid(firstReadable));
        QCOMPARE(keyIds, expectedIds.mid(firstReadable));
    }

    void gpgMessagesDecryptToTheOriginalBytes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("keyName");
        for (const QJsonValue &v : ProtonFixtures::manifest().value(QStringLiteral("messages")).toArray()) {
            const QJsonObject m = v.toObject();
            const QString file = m.value(QStringLiteral("file")).toString();
            const QString keyName = m.value(QStringLiteral("key")).toString();
            // The message to two recipients is read with the key of its last session-key packet.
            QTest::newRow(qPrintable(file))
                << file << (keyName == QLatin1String("two") ? QStringLiteral("ecc") : keyName);
        }
    }
    void gpgMessagesDecryptToTheOriginalBytes()
    {
        QFETCH(QString, file);
        QFETCH(QString, keyName);
        const QByteArray message = ProtonFixtures::bytes(file);
        const std::optional<SecureBytes> content = decryptPgpMessage(message, fixtureKeys(keyName));
        QVERIFY(content);
        QCOMPARE(content->toByteArray(), ProtonFixtures::vaultKey());

        // Keys of the other kind, or none, open nothing.
        const QString other = keyName == QLatin1String("rsa") ? QStringLiteral("ecc") : QStringLiteral("rsa");
        QVERIFY(!decryptPgpMessage(message, fixtureKeys(other)));
        QVERIFY(!decryptPgpMessage(message, {}));
    }

    void onlyTheLastSessionKeyPacketCounts()
    {
        const QByteArray message = ProtonFixtures::bytes(QStringLiteral("msg_two_recipients.gpg"));
        // The RSA key alone opens nothing although it belongs to one of the two recipients,
        // because its session-key packet is not the last. With both keys given, the ECC key is
        // found behind the RSA ones in the list.
        QVERIFY(!decryptPgpMessage(message, fixtureKeys(QStringLiteral("rsa"))));
        QVERIFY(decryptPgpMessage(message, fixtureKeys(QStringLiteral("rsa")) + fixtureKeys(QStringLiteral("ecc"))));
    }

    void changedIntegrityOctetGivesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("fromEnd");
        // The distances follow from the end of the decrypted data: a tag octet, a length octet and
        // 20 digest octets, 22 in all. So 1 is the last digest octet, 20 the first and 22 the tag,
        // while 30 lies 8 octets before that packet, in the content.
        QTest::newRow("RSA, last digest octet") << "msg_rsa_none.gpg" << 1;
        QTest::newRow("RSA, first digest octet") << "msg_rsa_none.gpg" << 20;
        QTest::newRow("ECC, last digest octet") << "msg_ecc_none.gpg" << 1;
        QTest::newRow("ECC, detection packet tag") << "msg_ecc_none.gpg" << 22;
        QTest::newRow("ECC compressed, content") << "msg_ecc_zip.gpg" << 30;
    }
    void changedIntegrityOctetGivesNothing()
    {
        QFETCH(QString, file);
        QFETCH(int, fromEnd);
        QByteArray message = ProtonFixtures::bytes(file);
        const QList<PgpSecretKey> keys = fixtureKeys(file.contains(QLatin1String("rsa")) ? QStringLiteral("rsa")
                                                                                         : QStringLiteral("ecc"));
        // The untouched message must open first, or the later failure would prove nothing about
        // the change.
        QVERIFY(decryptPgpMessage(message, keys));
        message[message.size() - fromEnd] = char(message[message.size() - fromEnd] ^ 0x40);
        QVERIFY(!decryptPgpMessage(message, keys));
    }

    // A wrong passphrase is not noticed while unlocking, but the keys then open nothing.
    void wrongPassphraseOpensNothing()
    {
        for (const QString &name : {QStringLiteral("rsa"), QStringLiteral("ecc")}) {
            QList<PgpSecretKey> keys;
            try {
                keys = unlockPgpSecretKeys(ProtonFixtures::text(name + QStringLiteral("_key.asc")),
                                           SecureBytes::fromByteArray("not the passphrase"));
            } catch (const FormatError &) {
                // garbage secret numbers may also end early
            }
            QVERIFY(!decryptPgpMessage(ProtonFixtures::bytes(QStringLiteral("msg_%1_none.gpg").arg(name)), keys));
        }
    }

    void dearmorReadsWindowsLineEndsAndHeaders()
    {
        const QString armored = ProtonFixtures::text(QStringLiteral("ecc_key.asc"));
        const QByteArray expected = pgpDearmor(armored);
        // Guards against two empty results that would compare equal below.
        QVERIFY(expected.size() > 100);
        QString crlf = armored;
        crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        QCOMPARE(pgpDearmor(crlf), expected);
        QString withHeaders = armored;
        withHeaders.replace(QLatin1String("-----\n"), QLatin1String("-----\nComment: a note\nVersion: 1\n"));
        withHeaders.prepend(QLatin1String("text before the block\n"));
        QCOMPARE(pgpDearmor(withHeaders), expected);
    }

    void packetFraming_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QList<int>>("tags");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("new format, one-octet length")
            << QByteArray("\xC1\x02\x01\x02", 4) << "" << QList<int>{1} << QList<int>{2};
        // 192 is the smallest size in the two-octet form: (0xC0 - 192) * 256 + 0 + 192.
        QTest::newRow("new format, two-octet length")
            << QByteArray("\xD2\xC0\x00", 3) + QByteArray(192, 'x') << "" << QList<int>{18} << QList<int>{192};
        QTest::newRow("new format, five-octet length")
            << QByteArray("\xCB\xFF\x00\x00\x00\x03xyz", 9) << "" << QList<int>{11} << QList<int>{3};
        // Old-format tags sit in bits 5 to 2 and the length type in the two lowest bits: 0x84 is
        // tag 1 with a one-octet length, 0x95 is tag 5 with two.
        QTest::newRow("old format, one and two octets")
            << QByteArray("\x84\x01z\x95\x00\x02zz", 8) << "" << QList<int>{1, 5} << QList<int>{1, 2};
        // 0xA3 is tag 8 with length type 3, which has no length octets; the body is what remains,
        // 3 octets.
        QTest::newRow("old format, to the end")
            << QByteArray("\xA3\x01\x02\x03", 4) << "" << QList<int>{8} << QList<int>{3};
        QTest::newRow("partial length") << QByteArray("\xD2\xE0xyz", 5) << "Partial body length not supported"
                                        << QList<int>{} << QList<int>{};
        QTest::newRow("top bit missing") << QByteArray("\x3F\x01x", 3) << "Not a PGP packet" << QList<int>{}
                                         << QList<int>{};
        QTest::newRow("body runs past the end")
            << QByteArray("\xC1\x05xy", 4) << "Data ends early" << QList<int>{} << QList<int>{};
        QTest::newRow("length runs past the end")
            << QByteArray("\xC1\xFF\x00", 3) << "Data ends early" << QList<int>{} << QList<int>{};
    }
    void packetFraming()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QFETCH(QList<int>, tags);
        QFETCH(QList<int>, lengths);
        QList<PgpPacket> packets;
        // When parsing throws, packets keeps its empty state, which is why the failing rows expect
        // empty lists.
        QCOMPARE(pgpFormatFailure([&] { packets = parsePgpPackets(bytes); }), failure);
        QList<int> gotTags, gotLengths;
        for (const PgpPacket &p : packets) {
            gotTags.append(p.tag);
            gotLengths.append(int(p.body.size()));
        }
        QCOMPARE(gotTags, tags);
        QCOMPARE(gotLengths, lengths);
    }

    void secretKeyPacketsThatGiveNoKey_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray head = rsaKeyHead();
        // An empty failure text marks packets that are passed over quietly; the other rows must
        // raise the text given. In no row may a key come out.
        QTest::newRow("version 3") << QByteArray(head).replace(0, 1, "\x03") << "";
        QTest::newRow("DSA") << QByteArray(head).replace(5, 1, "\x11") << "";
        QTest::newRow("usage 253") << head + '\xFD' << "";
        // Usage 0 means unprotected numbers. The count of 8 bits calls for one octet, which is not
        // there.
        QTest::newRow("unprotected, numbers cut off") << head + '\x00' + QByteArray("\x00\x08", 2) << "Data ends early";
        // The row stops before salt and initial vector, so the cipher has to be refused before
        // those are read; otherwise the text would be "Data ends early".
        QTest::newRow("Blowfish") << head + QByteArray("\xFE\x04\x03\x02", 4) << "Unsupported sym algo 4";
        // Nine octets for salt and iteration count and 16 for the initial vector make the row
        // complete, so that only the hash number can be at fault.
        QTest::newRow("unknown hash") << head + QByteArray("\xFE\x07\x03\x04", 4) + QByteArray(9, 's')
                                             + QByteArray(16, 'i')
                                      << "S2K unsupported hash algo 4";
        QTest::newRow("GNU stub") << head + QByteArray("\xFF\x07\x65\x02", 4) + QByteArray(16, 'i')
                                  << "S2K unsupported type 101";
    }
    void secretKeyPacketsThatGiveNoKey()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        std::optional<PgpSecretKey> key;
        QCOMPARE(pgpFormatFailure([&] { key = decryptSecretKeyPacket(body, SecureBytes::fromByteArray("pw")); }),
                 failure);
        QVERIFY(!key);
    }

    void literalDataInsideCompression_data()
    {
        QTest::addColumn<QByteArray>("packets");
        QTest::addColumn<QByteArray>("data");
        const QByteArray key(32, 'v');
        QTest::newRow("literal") << literalPacket(key) << key;
        QTest::newRow("ZLIB") << compressedPacket(2, literalPacket(key)) << key;
        QTest::newRow("ZIP") << compressedPacket(1, literalPacket(key)) << key;
        QTest::newRow("uncompressed") << packet(PgpTag::kCompressedData, QByteArray(1, '\0') + literalPacket(key))
                                      << key;
        QTest::newRow("marker before literal") << packet(10, "PGP") + literalPacket(key) << key;
        QTest::newRow("BZip2") << packet(PgpTag::kCompressedData, QByteArray("\x03BZh9", 5)) << QByteArray();
        QTest::newRow("no literal") << packet(10, "PGP") << QByteArray();
        QTest::newRow("cut-off deflate") << compressedPacket(2, literalPacket(key)).chopped(6) << QByteArray();
        QTest::newRow("expands past the limit")
            << compressedPacket(2, literalPacket(key) + QByteArray((1 << 20) + 1, '\0')) << QByteArray();
        // parsePgpPackets raises an error on a first octet without the top bit; here the same kind
        // of input must give an empty result.
        QTest::newRow("garbage") << QByteArray("\x01\x02\x03", 3) << QByteArray();
    }
    void literalDataInsideCompression()
    {
        QFETCH(QByteArray, packets);
        QFETCH(QByteArray, data);
        const std::optional<SecureBytes> literal = pgpLiteralData(SecureBytes::fromByteArray(packets));
        // Empty data in a row stands for no result, so this table cannot express a literal that is
        // itself empty.
        QCOMPARE(literal.has_value(), !data.isEmpty());
        if (literal)
            QCOMPARE(literal->toByteArray(), data);
    }
};

OLVARIN_TEST_GUILESS(TestPgpReader)
#include "tst_pgp_reader.moc"
