/*
 * Tests the decryption that the workers use for many values, which turns a cipher string into
 * bytes or an empty optional and does not throw on bad values. The first test fixes the result for
 * good and bad cipher strings, the second requires the same result when the value arrives as UTF-8
 * bytes, and the third compares it with the service's own decryptBytes. The user key from the
 * vectors is split into an encryption half and a MAC half for this.
 */
#include "core/crypto/batch_decrypt.h"
#include "core/crypto/vault_crypto_service.h"

#include "support/await_task.h"
#include "crypto_test_vectors.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// The first 32 bytes of the user key encrypt; userMacKey() takes the rest. Swapping the halves
// would make every MAC check fail.
SecureBytes userEncKey()
{
    return SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).left(32));
}

SecureBytes userMacKey()
{
    return SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).mid(32));
}

} // namespace

class TestBatchDecrypt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected"); // null: absent

        const QJsonObject v = cryptoVectors();
        QTest::newRow("type 2") << v["strings"][0][QLatin1String("cipher")].toString() << QVariant(QByteArray("hello"));
        // A QVariant holding an empty array is valid and means "present but empty", while a
        // default QVariant means "absent". An empty plaintext must not turn into an absent one.
        QTest::newRow("empty plaintext") << v["strings"][1][QLatin1String("cipher")].toString()
                                         << QVariant(QByteArray(""));
        const QJsonObject variants = v["prefixVariants"].toObject();
        // With three parts, types 0 and 12 are decrypted just like type 2.
        QTest::newRow("type 0") << variants["type0"].toString() << QVariant(QByteArray("prefix variants"));
        QTest::newRow("type 12") << variants["type12"].toString() << QVariant(QByteArray("prefix variants"));
        QTest::newRow("fourth part") << variants["fourParts"].toString() << QVariant(QByteArray("prefix variants"));
        // Without a MAC part the value is refused here, although CipherString::tryParse accepts
        // such a text.
        QTest::newRow("two parts") << variants["twoParts"].toString() << QVariant();
        QTest::newRow("one part") << QStringLiteral("2.AAAA") << QVariant();
        QTest::newRow("empty") << QString() << QVariant();
        QTest::newRow("type 4") << QStringLiteral("4.AAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("letter prefix") << QStringLiteral("x.AAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("non-ascii") << QString::fromUtf8("2.ÄAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("empty ciphertext") << v["padding"]["emptyCiphertext"].toString() << QVariant();
        // The last byte gives the length of the padding and must be 1 to 16, so 0 and 17 are both
        // refused.
        QTest::newRow("last byte 0") << v["padding"]["lastByte0"].toString() << QVariant();
        QTest::newRow("last byte 17") << v["padding"]["lastByte17"].toString() << QVariant();
        const QJsonObject four = v["padding"]["lastByte4"].toObject();
        // A last byte of 4 takes 4 bytes off the block of 16, which leaves the first 12.
        QTest::newRow("last byte 4") << four["cipher"].toString() << QVariant(vectorBytes(four["plainBlock"]).left(12));
        QString tampered = v["strings"][0][QLatin1String("cipher")].toString();
        // The fifth character from the end is the last one before the final Base64 group, so the
        // text stays valid Base64 and only the MAC's value changes. Choosing between A and B makes
        // sure the character really differs.
        tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == u'A' ? u'B' : u'A';
        QTest::newRow("mac changed") << tampered << QVariant();
    }
    void singleValues()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const auto plain = batchDecryptToBytes(text, userEncKey(), userMacKey());
        // Presence is compared first; the bytes matter only if there are any.
        QCOMPARE(plain.has_value(), expected.isValid());
        if (plain)
            QCOMPARE(*plain, expected.toByteArray());
    }

    // An item's values reach the workers as the UTF-8 bytes of their text, and read as the text
    // does, whatever stands before the type's dot.
    void bytesReadAsTheirText_data()
    {
        QTest::addColumn<QString>("text");
        const QJsonObject v = cryptoVectors();
        const QString hello = v["strings"][0][QLatin1String("cipher")].toString();
        QTest::newRow("type 2") << hello;
        QTest::newRow("type 0") << v["prefixVariants"]["type0"].toString();
        QTest::newRow("type 12") << v["prefixVariants"]["type12"].toString();
        QTest::newRow("space before the type") << u' ' + hello;
        // One character in the text but two bytes in UTF-8, so a reader of bytes that looks for
        // blanks or counts positions sees something else than a reader of text.
        QTest::newRow("no-break space before the type") << QChar(0xa0) + hello;
        // sliced(2) drops the "2." of the original. The dot is then the second character but the
        // third byte, and must not make the accent pass for a type of two digits.
        QTest::newRow("accent before the dot") << QString::fromUtf8("\xc3\xa9.") + hello.sliced(2);
        QTest::newRow("accent in the body") << QString::fromUtf8("2.\xc3\x84"
                                                                 "AAA|AAAA|AAAA");
        QTest::newRow("empty") << QString();
    }
    void bytesReadAsTheirText()
    {
        QFETCH(QString, text);
        const SecureBytes enc = userEncKey();
        const SecureBytes mac = userMacKey();
        const OrgKeyMap noOrganisations;
        BatchDecryptor decryptor(enc, mac, noOrganisations);
        // Called before the first value is read. With both arguments empty the user's keys apply,
        // which is why the result can be compared with a direct call using them.
        decryptor.beginItem(std::nullopt, std::nullopt);
        QCOMPARE(decryptor.bytes(text.toUtf8()), batchDecryptToBytes(text, enc, mac));
    }

    // The UI thread's decryption checks the whole PKCS#7 padding; the worker only the last
    // byte. Every other value gives the same result on both paths.
    void workerAndUiDifferOnlyInThePaddingRule()
    {
        auto service = unlockedVectorService(true);
        const QJsonObject padding = cryptoVectors()["padding"].toObject();
        // Both rules refuse these: there is no block to read a padding length from, or the length
        // is outside 1 to 16.
        for (const char *name : {"emptyCiphertext", "lastByte0", "lastByte17"}) {
            const QString text = padding[QLatin1String(name)].toString();
            QVERIFY(!batchDecryptToBytes(text, userEncKey(), userMacKey()));
            QVERIFY(!awaitTask(service->decryptBytes(text)));
        }
        QVERIFY(!awaitTask(service->decryptBytes("4.AAAA")));
        // The last byte says 4, but the bytes before it do not all repeat it as PKCS#7 demands.
        // The worker cuts 4 bytes off, while the service refuses the value.
        const QString lastByte4 = padding["lastByte4"]["cipher"].toString();
        QVERIFY(batchDecryptToBytes(lastByte4, userEncKey(), userMacKey()));
        QVERIFY(!awaitTask(service->decryptBytes(lastByte4)));
    }
};

OLVARIN_TEST_GUILESS(TestBatchDecrypt)
#include "tst_batch_decrypt.moc"
