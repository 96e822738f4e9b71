/*
 * Checks the MEGA cryptography functions one layer at a time: text and word encodings, AES modes,
 * encrypted file attributes, password keys and hashes, and finally the RSA step that yields a
 * session id. Expected values come from three kinds of source: the openssl program, JSON fixtures
 * holding results of other implementations, and round trips on random data. The later tests chain
 * the functions as a sign-in does, from password key to master key to private key to session id.
 * Failure tests pin the exception type or the displayed text.
 */
#include "core/crypto/aes128.h"
#include "core/crypto/big_unsigned.h"
#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "features/cloud_backup/data/mega_crypto.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace MegaCrypto;

namespace {

// A missing file ends the whole test program. A file that is not valid JSON gives an empty object
// instead, and lookups in it then yield empty strings and arrays.
QJsonObject megaFixture(const char *name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/mega/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// `openssl enc` over the data with key and IV as hex; no padding, no salt.
QByteArray opensslEnc(const QString &cipher, const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // Padding is turned off so that the output is as long as the input. The block modes therefore
    // accept whole blocks alone, and callers cut or fill the data first.
    QStringList args{QStringLiteral("enc"), QStringLiteral("-") + cipher, QStringLiteral("-nopad"),
                     QStringLiteral("-K"), QString::fromLatin1(key.toHex())};
    // ECB takes no IV, so an empty one leaves the option out.
    if (!iv.isEmpty())
        args << QStringLiteral("-iv") << QString::fromLatin1(iv.toHex());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    openssl.write(data);
    // openssl reads until its input ends, so without closing the channel it would wait for more
    // and run into the timeout.
    openssl.closeWriteChannel();
    // Covers a program that did not start, ran too long or reported an error. Carrying on would
    // compare against useless output, so the run is aborted.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        qFatal("openssl enc failed: %s", openssl.readAllStandardError().constData());
    return openssl.readAllStandardOutput();
}

// Returns the displayed text of whatever the call throws, or an empty string when it throws
// nothing, so comparing with an expected text also fails when no error occurs.
QString failureText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return displayTextOf(error);
    }
    return QString();
}

// Builds the number format that readMpi() takes: a two-byte big-endian bit count followed by the
// bytes. The first byte must not be zero, since __builtin_clz is undefined for zero.
QByteArray mpiOf(const QByteArray &bigEndian)
{
    // The builtin counts in 32 bits, so 24 is taken off to get the leading zeros of the byte
    // itself. For c5 that is 8 - 0 = 8 bits, giving 0008c5. For 010001 it is 24 - 7 = 17 bits,
    // giving 0011010001.
    const int bits = bigEndian.isEmpty() ? 0 : int(bigEndian.size() * 8 - (__builtin_clz(uchar(bigEndian[0])) - 24));
    QByteArray out;
    out.append(char(bits >> 8)).append(char(bits & 0xff)).append(bigEndian);
    return out;
}

} // namespace

// The order of the slots goes from the simple encodings up to the full key chain, so the first
// failure usually points at the lowest broken layer.
class TestMegaCrypto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void base64RoundTripsAndRefusesBadText()
    {
        // Lengths 0 to 20 cover every remainder by three, which decides how many characters the
        // last group has.
        for (int length = 0; length <= 20; ++length) {
            const QByteArray bytes = randomBytes(length);
            const QString text = megaBase64Encode(bytes);
            QVERIFY(!text.contains(QLatin1Char('=')) && !text.contains(QLatin1Char('+'))
                    && !text.contains(QLatin1Char('/')));
            QCOMPARE(megaBase64Decode(text), bytes);
        }
        // The URL-safe alphabet, with or without padding.
        QCOMPARE(megaBase64Decode(QStringLiteral("-_8")), QByteArray::fromHex("fbffbf").left(2));
        QCOMPARE(megaBase64Decode(QStringLiteral("AQ==")), QByteArray("\x01", 1));
        QCOMPARE(megaBase64Decode(QStringLiteral("AQ")), QByteArray("\x01", 1));
        // In order: one lone character, which cannot hold a byte, the same after a full group, the
        // standard alphabet's + and /, a foreign sign, a non-ASCII letter and a space. Each must
        // throw rather than be skipped or cut short.
        for (const QString &bad : {QStringLiteral("A"), QStringLiteral("AAAAA"), QStringLiteral("ab+/"),
                                   QStringLiteral("ab*d"), QStringLiteral("abé"), QStringLiteral("a b=")})
            QVERIFY_THROWS_EXCEPTION(FormatError, megaBase64Decode(bad));
    }

    void wordArrays()
    {
        // Words are big-endian and the last one is filled with zero bytes on the right. Five bytes
        // become two words, and converting back gives eight bytes, so the original length is lost.
        const A32 words = bytesToA32(QByteArray::fromHex("0102030405"));
        QCOMPARE(words, (A32{0x01020304, 0x05000000}));
        QCOMPARE(a32ToBytes(words), QByteArray::fromHex("0102030405000000"));
        QCOMPARE(bytesToA32({}), A32{});
        // UTF-8: "é" is two bytes.
        QCOMPARE(strToA32(QStringLiteral("aé")), (A32{0x61c3a900}));
    }

    void aesPrimitivesEqualOpenssl_data()
    {
        QTest::addColumn<int>("length");
        // Picked around the 16-byte block. The longest needs 257 blocks, so the counter passes 255
        // and has to carry into its next byte.
        for (int length : {0, 1, 15, 16, 17, 100, 4099})
            QTest::addRow("%d bytes", length) << length;
    }

    // The counter block is the nonce and eight zero bytes, counting up: what `openssl enc
    // -aes-128-ctr` does with that IV.
    void aesPrimitivesEqualOpenssl()
    {
        // The reference values come from the installed program, so without it the test is skipped
        // rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("the openssl program is not installed");
        QFETCH(int, length);
        const SecureBytes key = generateFileKey();
        const QByteArray nonce = generateNonce();
        QCOMPARE(nonce.size(), 8);
        const QByteArray data = randomBytes(length);
        // openssl takes a full 16-byte counter block as IV, so the 8-byte nonce is extended with
        // eight zero bytes to match.
        QCOMPARE(aesCtrEncrypt(key.view(), nonce, data),
                 opensslEnc(QStringLiteral("aes-128-ctr"), key.toByteArray(), nonce + QByteArray(8, '\0'), data));
        // Cuts the data to whole blocks for ECB: of 100 bytes 96 remain, of 15 none.
        const QByteArray blocks = data.left(data.size() - data.size() % 16);
        QCOMPARE(aes128EcbEncrypt(key.view(), blocks),
                 opensslEnc(QStringLiteral("aes-128-ecb"), key.toByteArray(), {}, blocks));
        QCOMPARE(aes128EcbDecrypt(key.view(), aes128EcbEncrypt(key.view(), blocks)).toByteArray(), blocks);
        // The single-block helpers need one full block, which the shorter rows do not have. A node
        // key is encrypted as one plain ECB block, so both helpers must agree.
        if (blocks.size() >= 16) {
            QCOMPARE(aesEcbEncrypt(key.view(), blocks.left(16)),
                     opensslEnc(QStringLiteral("aes-128-ecb"), key.toByteArray(), {}, blocks.left(16)));
            QCOMPARE(encryptNodeKey(blocks.left(16), key.view()), aesEcbEncrypt(key.view(), blocks.left(16)));
        }
    }

    void counterModeIsItsOwnInverse()
    {
        const SecureBytes key = generateFileKey();
        const QByteArray nonce = generateNonce();
        const QByteArray data = randomBytes(1000);
        // Encryption XORs the data with a key stream, so applying it twice with the same key and
        // nonce restores the input. That is why there is no separate decrypt function to test.
        QCOMPARE(aesCtrEncrypt(key.view(), nonce, aesCtrEncrypt(key.view(), nonce, data)), data);
        QCOMPARE(aesCtrEncrypt(key.view(), nonce, {}), QByteArray());
        // Bytes past the eighth of a longer nonce play no part.
        QCOMPARE(aesCtrEncrypt(key.view(), nonce + "extra", data), aesCtrEncrypt(key.view(), nonce, data));
        // A nonce that is too short is refused, while one that is too long is cut to eight bytes.
        QVERIFY_THROWS_EXCEPTION(CryptoError, aesCtrEncrypt(key.view(), nonce.left(7), data));
    }

    void attributesEqualOpensslCbc()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("the openssl program is not installed");
        const SecureBytes key = generateFileKey();
        const QByteArray encrypted = encryptAttributes(QJsonObject{{"n", "x"}}, key.view());
        // "MEGA" and {"n":"x"} are 13 bytes: one block, zero-filled.
        QCOMPARE(encrypted.size(), 16);
        // Pins the format byte for byte: AES-CBC under a zero IV over the marker, the compact JSON
        // and zero filler. A round trip alone would not notice a change made on both sides.
        QCOMPARE(encrypted, opensslEnc(QStringLiteral("aes-128-cbc"), key.toByteArray(), QByteArray(16, '\0'),
                                       QByteArray("MEGA{\"n\":\"x\"}") + QByteArray(3, '\0')));
    }

    void attributesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        // "MEGA" and {"n":""} are 12 bytes before the name.
        QTest::newRow("block minus one") << QStringLiteral("abc");
        // 12 + 4 is 16 bytes, so no zero follows the JSON and the reader must not depend on
        // finding one.
        QTest::newRow("exactly a block, no filler") << QStringLiteral("abcd");
        QTest::newRow("block plus one") << QStringLiteral("abcde");
        QTest::newRow("backup name") << QStringLiteral("olvarin_backup_2025-03-01_09-05.db");
        // These characters take several bytes each in UTF-8, so the filler has to be worked out
        // from bytes and not from characters.
        QTest::newRow("unicode") << QStringLiteral("Sauvegardes d’été 🔐");
    }

    void attributesRoundTrip()
    {
        QFETCH(QString, name);
        const SecureBytes key = generateFileKey();
        const QJsonObject attributes{{"n", name}};
        const QByteArray encrypted = encryptAttributes(attributes, key.view());
        QCOMPARE(encrypted.size() % 16, 0);
        QCOMPARE(decryptAttributes(encrypted, key.view()), attributes);
    }

    void unreadableAttributesFail_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("failure");
        // The first two rows hold no opening brace, so no object is found. The third has one but
        // breaks off inside it, which gives the message about JSON.
        QTest::newRow("no object") << QByteArray("MEGA no json here") << "FormatException: Invalid MEGA attr";
        QTest::newRow("array") << QByteArray("MEGA[1,2]") << "FormatException: Invalid MEGA attr";
        QTest::newRow("broken json") << QByteArray("MEGA{\"n\":") << "FormatException: Invalid MEGA attr JSON";
        QTest::newRow("all zero") << QByteArray(16, '\0') << "FormatException: Invalid MEGA attr";
    }

    void unreadableAttributesFail()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QString, failure);
        const QByteArray key(16, 'k');
        // The outer remainder keeps a full block from growing: the 17-byte row gets 15 zeros, and
        // the row that already has 16 bytes gets none.
        plain.append(QByteArray((16 - plain.size() % 16) % 16, '\0'));
        // Encrypted with the bare cipher because encryptAttributes() takes an object and could not
        // produce these texts.
        const QByteArray encrypted = aes128CbcEncryptBlocks(key, QByteArray(16, '\0'), plain);
        QVERIFY2(failureText([&] { decryptAttributes(encrypted, key); }).startsWith(failure),
                 qPrintable(failureText([&] { decryptAttributes(encrypted, key); })));
        // Fifteen bytes are not a whole block, so this fails as a cipher error before any text is
        // looked at.
        QVERIFY_THROWS_EXCEPTION(CryptoError, decryptAttributes(encrypted.left(15), key));
    }

    void malformedTextBeforeTheObjectIsSkipped()
    {
        const QByteArray key(16, 'k');
        QByteArray plain("\xff\xfe"
                         "MEGA{\"n\":\"y\"}");
        // Two stray bytes and the 13 of the marker and object make 15, so one zero byte completes
        // the block.
        plain.append(QByteArray(16 - plain.size() % 16, '\0'));
        QCOMPARE(decryptAttributes(aes128CbcEncryptBlocks(key, QByteArray(16, '\0'), plain), key),
                 (QJsonObject{{"n", "y"}}));
    }

    void passwordKeyEqualsIndependentImplementation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("key");
        // Every fixture row becomes a test row named after its password, so a failure shows which
        // text went wrong.
        for (const QJsonValue row : megaFixture("passwords.json").value("password_keys").toArray()) {
            const QString password = row["password"].toString();
            QTest::addRow("%s", qPrintable(password)) << password << row["key"].toString().toLatin1();
        }
    }

    // Among the rows: 16 bytes (one block) and 17 bytes (a second block holding the 17th byte and
    // fifteen zero bytes), non-ASCII text, four blocks.
    void passwordKeyEqualsIndependentImplementation()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, key);
        // Compared as text with toHex(), which writes lower case, so the fixture has to use
        // lower-case hex as well.
        QCOMPARE(prepareKey(password).toByteArray().toHex(), key);
    }

    // An empty password runs one all-zero block (where other clients run none).
    void emptyPasswordUsesOneZeroBlock()
    {
        // Rebuilds the expected key by hand: four starting words, then 65536 rounds that each
        // encrypt the buffer in place, so every round works on the result of the one before.
        QByteArray r = a32ToBytes({0x93C467E3, 0x7DB0C7A4, 0xD1BE3F81, 0x0152CB56});
        Aes128BlockEncryptor zeroKey(QByteArray(16, '\0'));
        for (int i = 0; i < 65536; ++i)
            zeroKey.encryptBlock(reinterpret_cast<uchar *>(r.data()), reinterpret_cast<uchar *>(r.data()));
        QCOMPARE(prepareKey(QString()).toByteArray(), r);
    }

    void userHashEqualsIndependentImplementation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("hash");
        int i = 0;
        // Rows are numbered as well as named, since several may share the same text under
        // different keys.
        for (const QJsonValue row : megaFixture("passwords.json").value("user_hashes").toArray())
            QTest::addRow("%d: '%s'", i++, qPrintable(row["text"].toString()))
                << row["text"].toString() << QByteArray::fromHex(row["key"].toString().toLatin1())
                << row["hash"].toString();
    }

    void userHashEqualsIndependentImplementation()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        QFETCH(QString, hash);
        QCOMPARE(stringHash(text, key), hash);
    }

    // What the other client sent when it signed in with this e-mail and password.
    void signInHashEqualsWhatTheOtherClientSent()
    {
        const QJsonObject login = megaFixture("passwords.json").value("login").toObject();
        const SecureBytes passwordKey = prepareKey(login["password"].toString());
        // The e-mail is lower-cased before hashing, so the same address typed with capitals gives
        // the same hash.
        QCOMPARE(stringHash(login["email"].toString().toLower(), passwordKey.view()), login["sent_uh"].toString());
    }

    void sessionIdFromTheAccountKeys()
    {
        const QJsonObject session = megaFixture("session.json");
        const QByteArray masterKey = megaBase64Decode(session["master_key"].toString());
        const SecureBytes passwordKey = prepareKey(QStringLiteral("any password"));
        // The fixture's master key is wrapped here under a key from an arbitrary password, so
        // unwrapping can be tested without knowing the account's own password.
        const QString k = megaBase64Encode(aesEcbEncrypt(passwordKey.view(), masterKey));
        QCOMPARE(decryptMasterKey(k, passwordKey.view()).toByteArray(), masterKey);

        const SecureBytes privateKey = decryptPrivateKey(session["privk"].toString(), masterKey);
        // The private key is a run of numbers placed one after another. Where p ends, given by
        // bytesRead, is where q begins.
        const Mpi p = readMpi(privateKey.view(), 0);
        QCOMPARE(p.value.toByteArray().toHex(), session["p_hex"].toString().toLatin1());
        QCOMPARE(readMpi(privateKey.view(), p.bytesRead).value.toByteArray().toHex(),
                 session["q_hex"].toString().toLatin1());
        QCOMPARE(decryptSessionId(session["csid"].toString(), privateKey.view()), session["session_id"].toString());
        // The same session id that the other client derived from this key set.
        QCOMPARE(megaFixture("passwords.json").value("login").toObject().value("session_id").toString(),
                 session["session_id"].toString());
    }

    // A session id whose first bytes are zero keeps them: the number is placed at the right of a
    // frame as long as p and q together less two bytes.
    void sessionIdKeepsLeadingZeroBytes()
    {
        const QJsonObject session = megaFixture("session.json");
        const QByteArray p = QByteArray::fromHex(session["p_hex"].toString().toLatin1());
        const QByteArray q = QByteArray::fromHex(session["q_hex"].toString().toLatin1());
        const QByteArray d = QByteArray::fromHex(session["d_hex"].toString().toLatin1());
        // Encrypts a chosen frame with the public half of the fixture's key pair, so
        // decryptSessionId() can be checked against a session id known in advance.
        const QByteArray n = bigUnsignedProduct(p, q);
        // The frame is p + q - 2 bytes long: two zeros, then p + q - 4 random bytes. That keeps
        // the number well below the modulus, which RSA needs to give it back unchanged.
        QByteArray frame = QByteArray(2, '\0') + randomBytes(p.size() + q.size() - 4);
        // Makes the third byte non-zero, so exactly two leading zeros are at stake in every run
        // whatever the random bytes are.
        frame[2] = char(0x80);
        const SecureBytes c = bigUnsignedModPow(frame, QByteArray::fromHex("010001"), n);
        const QString csid = megaBase64Encode(mpiOf(c.toByteArray()));
        const QByteArray privateKey = mpiOf(p) + mpiOf(q) + mpiOf(d);
        // The session id is the first 43 bytes of the frame. If the zeros were lost, the bytes
        // would all shift by two and the text would differ.
        QCOMPARE(decryptSessionId(csid, privateKey), megaBase64Encode(frame.left(43)));
    }

    void malformedKeysFail()
    {
        const QByteArray p = QByteArray::fromHex("c5");
        // A private key of just two equal numbers, with no third. The failure has to appear as the
        // service's unexpected-answer text and not as a bare arithmetic or parse error.
        QCOMPARE(failureText([&] { decryptSessionId(QStringLiteral("AAgB"), mpiOf(p) + mpiOf(p)); }),
                 QStringLiteral("Exception: cloud_unexpected_answer (MEGA)"));
        // A number whose length runs past the end.
        QVERIFY_THROWS_EXCEPTION(FormatError, readMpi(QByteArray::fromHex("0011ff"), 0));
        // A single byte cannot even hold the two-byte length.
        QVERIFY_THROWS_EXCEPTION(FormatError, readMpi(QByteArray::fromHex("00"), 0));
        // Nine bits round up to two bytes, and the length field adds two more, so four are read. A
        // zero length is valid and reads just the length field.
        QCOMPARE(readMpi(QByteArray::fromHex("0009ffff"), 0).bytesRead, 4);
        QCOMPARE(readMpi(QByteArray::fromHex("0000"), 0).bytesRead, 2);
        // Seventeen and, below, twenty bytes decode correctly but are not whole blocks, so the
        // error comes from the cipher and not from the text.
        QVERIFY_THROWS_EXCEPTION(CryptoError,
                                 decryptMasterKey(megaBase64Encode(QByteArray(17, 'k')), QByteArray(16, 'p')));
        QVERIFY_THROWS_EXCEPTION(CryptoError,
                                 decryptPrivateKey(megaBase64Encode(QByteArray(20, 'k')), QByteArray(16, 'm')));
        // Here the text itself is unreadable, so decoding fails first and with the other exception
        // type.
        QVERIFY_THROWS_EXCEPTION(FormatError, decryptMasterKey(QStringLiteral("not base64!"), QByteArray(16, 'p')));
    }
};

// This class uses no widgets, so it is registered with the variant that needs no GUI.
OLVARIN_TEST_GUILESS(TestMegaCrypto)
#include "tst_mega_crypto.moc"
