/*
 * Tests the encryption of attachment files and the wrapping of the keys they are encrypted with.
 * The free functions come first: which sizes are taken, which file layouts are read, which one is
 * written, and how damage is reported. The later tests go through an unlocked VaultCryptoService,
 * which does the file work on a worker and wraps attachment keys for the user, an organisation or
 * an RSA public key. A damaged file ends in an exception with a code, whereas an attachment key
 * that cannot be unwrapped gives an empty optional.
 */
#include "core/crypto/attachment_crypto.h"
#include "core/crypto/vault_crypto_service.h"

#include "support/await_task.h"
#include "crypto_test_vectors.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

QJsonObject attachmentVectors()
{
    return cryptoVectors()["attachment"].toObject();
}

// A misspelt name does not fail here: the missing JSON value reads as an empty string and gives
// empty bytes.
QByteArray attachmentBytes(const char *name)
{
    return vectorBytes(attachmentVectors()[QLatin1String(name)]);
}

// Turns the outcome into a text that can be compared: the exception's code, or a marker that
// equals no code when decryption succeeded. Exceptions other than CodedException pass through and
// fail the test.
QString decryptFailure(const QByteArray &file, const QByteArray &key)
{
    try {
        decryptAttachmentFile(file, key);
    } catch (const CodedException &e) {
        return e.code();
    }
    return QStringLiteral("<decrypted>");
}

const QString kHmacFailed = QStringLiteral("mac_mismatch");

} // namespace

class TestAttachmentCrypto : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // OpenSSL takes an int: the largest file is the one whose padded ciphertext still fits it.
    // Beyond 4 GiB the int would wrap to a small length and quietly encrypt a part.
    void onlyFilesWhoseCiphertextFitsAnIntAreTaken_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << qint64(0) << true;
        QTest::newRow("the largest") << kMaxAttachmentFileBytes << true;
        // Together with the row above this pins the limit exactly: the constant itself is
        // accepted, one byte more is not.
        QTest::newRow("one byte more") << kMaxAttachmentFileBytes + 1 << false;
        QTest::newRow("2 GiB") << (qint64(2) << 30) << false;
        // Cut to 32 bits this size would be 5, which looks like a harmless small file; the check
        // has to be made on the 64-bit value.
        QTest::newRow("4 GiB and 5 bytes") << (qint64(4) << 30) + 5 << false;
        QTest::newRow("negative") << qint64(-1) << false;
    }

    void onlyFilesWhoseCiphertextFitsAnIntAreTaken()
    {
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        QCOMPARE(attachmentFileFits(size), fits);
        // The padded ciphertext of the largest file still fits an int.
        QVERIFY((kMaxAttachmentFileBytes / 16 + 1) * 16 <= std::numeric_limits<int>::max());
    }

    void readsEveryLayoutWrittenByPython_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("plain");
        const QByteArray plain = attachmentBytes("plain");
        QTest::newRow("versioned") << attachmentBytes("versioned") << plain;
        QTest::newRow("legacy") << attachmentBytes("legacy") << plain;
        QTest::newRow("common server layout") << attachmentBytes("common") << plain;
        // Even an empty file has a header and one block of padding, so the stored file is not
        // empty.
        QTest::newRow("empty versioned file") << attachmentBytes("emptyVersioned") << QByteArray();
    }
    void readsEveryLayoutWrittenByPython()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, plain);
        // The caller does not say which layout it has; the function has to find out from the
        // bytes.
        QCOMPARE(decryptAttachmentFile(file, attachmentBytes("key")), plain);
    }

    void writesTheVersionedLayout()
    {
        const QByteArray key = attachmentBytes("key");
        // The sizes sit on the edges of the padding: nothing, one byte, and exactly one block,
        // which gains a whole block of padding.
        for (const QByteArray &plain : {QByteArray(), QByteArray("x"), QByteArray(16, 'y'), attachmentBytes("plain")}) {
            const QByteArray file = encryptAttachmentFile(plain, key);
            // Byte 02 marks the layout, and 0010 is the IV's length, 16, with the high byte first.
            // The IV fills bytes 3 to 18.
            QCOMPARE(file.left(3), QByteArray::fromHex("020010"));
            // The MAC's length, 32, stands right after the IV at 3 + 16 = 19. The MAC fills bytes
            // 21 to 52, so the ciphertext starts at 53.
            QCOMPARE(file.mid(19, 2), QByteArray::fromHex("0020"));
            // The padding always adds 1 to 16 bytes: 1 byte of text gives 53 + 16 = 69, and 16
            // bytes give 53 + 32 = 85.
            QCOMPARE(file.size(), 53 + (plain.size() / 16 + 1) * 16);
            QCOMPARE(decryptAttachmentFile(file, key), plain);
        }
        QCOMPARE(encryptAttachmentFile({}, key).size(), 69);
        // Equal text under an equal key must not give equal files, so each call needs a fresh IV.
        QVERIFY(encryptAttachmentFile("same", key) != encryptAttachmentFile("same", key));
    }

    void damagedFilesFailTheMacCheck_data()
    {
        QTest::addColumn<QByteArray>("file");
        // 100 bytes are padded to 112, so the intact file has 53 + 112 = 165 bytes; the offsets
        // below refer to this.
        const QByteArray good = encryptAttachmentFile(QByteArray(100, 'a'), attachmentBytes("key"));
        auto flipped = [&](int offset) {
            QByteArray copy = good;
            copy[offset] = char(copy[offset] ^ 0x40);
            return copy;
        };
        // Byte 10 lies inside the IV. The MAC has to cover the IV too, or this change would go
        // unnoticed.
        QTest::newRow("iv byte") << flipped(3 + 7);
        QTest::newRow("mac byte") << flipped(21 + 31);
        QTest::newRow("ciphertext byte") << flipped(good.size() - 20);
        // 111 bytes of ciphertext are no whole number of blocks; this must still be reported as a
        // MAC failure, not as a cipher error. The next row leaves whole blocks, where only the MAC
        // can tell.
        QTest::newRow("last byte missing") << good.chopped(1);
        QTest::newRow("last block missing") << good.chopped(16);
        // 30 bytes end within the MAC, which starts at byte 21.
        QTest::newRow("cut inside the header") << good.left(30);
        // The declared length is 65535 in a file of 165 bytes, so lengths must be checked against
        // the file before they are used.
        QTest::newRow("declared iv length too long") << QByteArray::fromHex("02ffff") + good.mid(3);
        QTest::newRow("53-byte header without ciphertext") << good.left(53);
        QTest::newRow("empty") << QByteArray();
        // The first byte looks like the marker of the versioned layout, and the expected outcome
        // is a MAC failure, not wrong plaintext.
        QTest::newRow("legacy file whose iv starts with 0x02") << attachmentBytes("legacyIvStartsWith2");
        const QByteArray legacy = attachmentBytes("legacy");
        QTest::newRow("truncated legacy") << legacy.chopped(3);
    }
    void damagedFilesFailTheMacCheck()
    {
        QFETCH(QByteArray, file);
        QCOMPARE(decryptFailure(file, attachmentBytes("key")), kHmacFailed);
    }

    void shortKeyFails()
    {
        // Encryption and decryption both need 64 bytes of key; one byte less is an error and is
        // not filled up.
        QVERIFY_THROWS_EXCEPTION(CryptoError, encryptAttachmentFile("x", QByteArray(63, 'k')));
        QVERIFY_THROWS_EXCEPTION(CryptoError,
                                 decryptAttachmentFile(attachmentBytes("versioned"), attachmentBytes("key").left(63)));
        // Bytes past 64 are ignored.
        QCOMPARE(decryptAttachmentFile(attachmentBytes("versioned"), attachmentBytes("key") + "extra"),
                 attachmentBytes("plain"));
    }

    void serviceFileOperationsRunOnTheWorker()
    {
        // Declared before the service, which is given a plain pointer to it, and therefore
        // destroyed after it.
        CountingWorkerRunner runner;
        auto service = unlockedVectorService(true, &runner);
        const QByteArray key = service->generateAttachmentKey();
        QCOMPARE(key.size(), 64);
        QVERIFY(key != service->generateAttachmentKey());
        const QByteArray file = awaitTask(service->encryptFileBytes("report", key));
        QCOMPARE(awaitTask(service->decryptFileBytes(file, key)), QByteArray("report"));
        // One run for each file operation. Unlocking, installing the organisation keys and
        // generating attachment keys did not go through the runner.
        QCOMPARE(runner.runs(), 2);
        try {
            awaitTask(service->decryptFileBytes(file.chopped(1), key));
            QFAIL("truncated file decrypted");
        } catch (const CodedException &e) {
            // The failure reaches the awaiting caller with its type intact, and its text names the
            // kind of data in brackets.
            QCOMPARE(e.displayText(), "Exception: " + kHmacFailed + " (attachment)");
        }
    }

    void attachmentKeys()
    {
        auto service = unlockedVectorService(true);
        const QByteArray key = attachmentBytes("key");
        QCOMPARE(awaitTask(service->decryptAttachmentKey(attachmentVectors()["encryptedKey"].toString())),
                 std::optional<QByteArray>(key));
        QCOMPARE(
            awaitTask(service->decryptAttachmentKeyWithOrg(attachmentVectors()["encryptedKeyOrg"].toString(), "org-a")),
            std::optional<QByteArray>(key));
        const QString mine = awaitTask(service->encryptAttachmentKey(key));
        // A wrapped key is an ordinary cipher string of type 2, like the one taken from the
        // vectors.
        QVERIFY(mine.startsWith("2."));
        QCOMPARE(awaitTask(service->decryptAttachmentKey(mine)), std::optional<QByteArray>(key));
        const QString org = awaitTask(service->encryptAttachmentKeyWithOrgKey(key, "org-a"));
        QCOMPARE(awaitTask(service->decryptAttachmentKeyWithOrg(org, "org-a")), std::optional<QByteArray>(key));

        {
            // An unknown organisation, an empty text and an unreadable one count as "no key here":
            // an empty optional and no log line.
            LogCapture quiet;
            QCOMPARE(awaitTask(service->decryptAttachmentKeyWithOrg(org, "org-unknown")), std::nullopt);
            QCOMPARE(awaitTask(service->decryptAttachmentKey(QString())), std::nullopt);
            QCOMPARE(awaitTask(service->decryptAttachmentKey("not.a|cipher")), std::nullopt);
            QVERIFY(quiet.text().isEmpty());
        }
        {
            // These texts can be parsed but were wrapped under the other key. The result is again
            // an empty optional, but the MAC failure is logged, one line per call.
            LogCapture log;
            QCOMPARE(awaitTask(service->decryptAttachmentKey(org)), std::nullopt);
            QCOMPARE(awaitTask(service->decryptAttachmentKeyWithOrg(mine, "org-a")), std::nullopt);
            QCOMPARE(log.text(),
                     QStringLiteral("[Crypto] decryptAttachmentKey error: Exception: mac_mismatch\n"
                                    "[Crypto] decryptAttachmentKeyWithOrg error: Exception: mac_mismatch\n"));
        }

        VaultCryptoService locked;
        // The null text gave an empty optional on the unlocked service; here it throws, so the
        // lock is checked before the text is looked at.
        QVERIFY_THROWS_EXCEPTION(StateError, awaitTask(locked.decryptAttachmentKey(QString())));
        // The organisation variant does not throw on a locked service: no organisation key is
        // installed, which is handled like an unknown organisation.
        QCOMPARE(awaitTask(locked.decryptAttachmentKeyWithOrg(org, "org-a")), std::nullopt);
    }

    void wrapsTheUserKeyForAnRsaPublicKey()
    {
        auto service = unlockedVectorService(true);
        const QString wrapped = service->wrapVaultKeyWithPublicKey(vectorBytes(cryptoVectors()["rsaPublicKeySpki"]));
        // The result is bare Base64 without a type prefix, which is why it can be decoded as it is
        // below.
        QVERIFY(!wrapped.contains(u'.'));
        const RsaKey privateKey = RsaKey::fromPkcs8Der(vectorBytes(cryptoVectors()["rsaPrivateKeyPkcs8"]));
        QCOMPARE(rsaOaepSha1Decrypt(privateKey, QByteArray::fromBase64(wrapped.toLatin1())),
                 vectorBytes(cryptoVectors()["userKey"]));
        // OAEP mixes in a random seed, so wrapping the same key twice gives different texts.
        QVERIFY(wrapped != service->wrapVaultKeyWithPublicKey(vectorBytes(cryptoVectors()["rsaPublicKeySpki"])));
        QVERIFY_THROWS_EXCEPTION(CryptoError, service->wrapVaultKeyWithPublicKey("not a key"));
        // A private key in PKCS#8 form is valid DER but no public key, and must be refused like
        // plain garbage.
        QVERIFY_THROWS_EXCEPTION(
            CryptoError, service->wrapVaultKeyWithPublicKey(vectorBytes(cryptoVectors()["rsaPrivateKeyPkcs8"])));
    }
};

OLVARIN_TEST_GUILESS(TestAttachmentCrypto)
#include "tst_attachment_crypto.moc"
