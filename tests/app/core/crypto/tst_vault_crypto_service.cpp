/*
 * Drives the vault service through the life of its keys, using fixed vectors. The order matters:
 * setMasterKey comes first, unlockVault then unwraps the user key with it, and setupOrgKeys needs
 * the unlocked vault to install organisation keys. Failures take two forms: decrypting a bad value
 * yields an absent result, usually with a debug line, while a failed unlock or a missing key
 * throws. The tests check the exact text of both, and also that a failed step leaves the keys
 * installed earlier in place. Each test builds its own service, so no key state passes between
 * them.
 */
#include "core/crypto/vault_crypto_service.h"

#include "support/await_task.h"
#include "core/errors.h"
#include "crypto_test_vectors.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The parameter has a name and is therefore an lvalue here, so it must be moved again to hand the
// task on.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task));
}

SecureBytes masterKey(const char *name = "masterKey")
{
    return SecureBytes::fromByteArray(vectorBytes(cryptoVectors()[QLatin1String(name)]));
}

QString str(const char *name)
{
    return cryptoVectors()[QLatin1String(name)].toString();
}

// Flips one bit of the decoded part `part` (0 IV, 1 data, 2 MAC) of a type-2 text.
QString tamper(const QString &text, int part)
{
    // Cuts off the "2." prefix, which is put back at the end. The change is made to decoded bytes
    // and encoded again, so the text still parses and only its content is wrong. The middle byte
    // is hit: index 8 of a 16-byte IV, index 16 of a 32-byte MAC.
    QStringList parts = text.mid(2).split(u'|');
    QByteArray bytes = QByteArray::fromBase64(parts[part].toLatin1());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    parts[part] = QString::fromLatin1(bytes.toBase64());
    return QStringLiteral("2.") + parts.join(u'|');
}

// Turns a thrown error into its display text so that a test can compare it. Only the two listed
// types are caught; others pass through. The fallback text makes a call that wrongly succeeds show
// up as a mismatch.
template<typename Fn>
QString failureText(Fn &&fn)
{
    try {
        fn();
    } catch (const CodedException &e) {
        return e.displayText();
    } catch (const StateError &e) {
        return e.displayText();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestVaultCryptoService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unlockDecryptsPythonVectors()
    {
        auto service = unlockedVectorService(false);
        QVERIFY(service->hasMasterKey());
        QVERIFY(service->isUnlocked());
        const auto keys = service->exportDecryptKeys();
        QVERIFY(keys);
        const QByteArray userKey = vectorBytes(cryptoVectors()["userKey"]);
        // The 64-byte user key is split in half: bytes 0 to 31 encrypt, bytes 32 to 63
        // authenticate.
        QCOMPARE(keys->vaultEncKey.toByteArray(), userKey.left(32));
        QCOMPARE(keys->vaultMacKey.toByteArray(), userKey.mid(32));

        for (const QJsonValue &v : cryptoVectors()["strings"].toArray())
            QCOMPARE(await(service->decryptString(v["cipher"].toString())),
                     std::optional<QString>(v["plain"].toString()));

        // These texts differ in type prefix or number of parts, yet each must decrypt to the same
        // plaintext.
        const QJsonObject variants = cryptoVectors()["prefixVariants"].toObject();
        const std::optional<QString> plain = variants["plain"].toString();
        QCOMPARE(await(service->decryptString(variants["type0"].toString())), plain);
        QCOMPARE(await(service->decryptString(variants["type12"].toString())), plain);
        QCOMPARE(await(service->decryptString(variants["fourParts"].toString())), plain);

        // Bytes past 64 of a user key are ignored.
        VaultCryptoService longKey;
        // The master key has to be set before unlockVault, which otherwise throws. The MAC key
        // must still be bytes 32 to 63 alone, not everything from 32 to the end.
        longKey.setMasterKey(masterKey());
        await(longKey.unlockVault(str("protectedUserKey80")));
        QCOMPARE(longKey.exportDecryptKeys()->vaultMacKey.toByteArray(), userKey.mid(32));
    }

    void undecryptableValuesAreAbsentWithDebugLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("debugLine");
        const QString good = cryptoVectors()["strings"][0][QLatin1String("cipher")].toString();
        const QString hmac = QStringLiteral("[Crypto] decryptString error: Exception: mac_mismatch");
        QTest::newRow("iv changed") << tamper(good, 0) << hmac;
        QTest::newRow("data changed") << tamper(good, 1) << hmac;
        QTest::newRow("mac changed") << tamper(good, 2) << hmac;
        // A value with no MAC is reported like one with a wrong MAC; it must not be decrypted
        // unauthenticated.
        QTest::newRow("no mac") << cryptoVectors()["prefixVariants"][QLatin1String("twoParts")].toString() << hmac;
        QTest::newRow("type 4") << QStringLiteral("4.AAAA") << hmac;
        QTest::newRow("invalid utf-8") << str("invalidUtf8") << QStringLiteral("[Crypto] decryptString error:");
        // An empty expected line means that nothing may be logged: text that does not parse as a
        // cipher string is dropped silently.
        QTest::newRow("unparsable") << QStringLiteral("x.abc|def") << QString();
    }
    void undecryptableValuesAreAbsentWithDebugLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, debugLine);
        auto service = unlockedVectorService(false);
        // Capturing starts after the unlock, so output from the setup cannot be mistaken for that
        // of decryptString.
        LogCapture capture;
        QCOMPARE(await(service->decryptString(text)), std::nullopt);
        const QString log = capture.text();
        // Silence needs its own branch because startsWith with an empty string is true for any
        // log.
        if (debugLine.isEmpty())
            QVERIFY2(log.isEmpty(), qPrintable(log));
        else
            QVERIFY2(log.startsWith(debugLine), qPrintable(log));
    }

    void wrongOrTamperedUserKeyKeepsEarlierKeys_data()
    {
        QTest::addColumn<QString>("masterKeyName");
        QTest::addColumn<QString>("protectedKey");
        QTest::addColumn<QString>("failure");
        const QString hmac = QStringLiteral("Exception: mac_mismatch");
        QTest::newRow("wrong master key") << "wrongMasterKey" << str("protectedUserKey") << hmac;
        QTest::newRow("iv changed") << "masterKey" << tamper(str("protectedUserKey"), 0) << hmac;
        QTest::newRow("data changed") << "masterKey" << tamper(str("protectedUserKey"), 1) << hmac;
        QTest::newRow("mac changed") << "masterKey" << tamper(str("protectedUserKey"), 2) << hmac;
        // Keeps sections 0 and 1, the prefixed IV and the data, and so drops the MAC.
        QTest::newRow("no mac") << "masterKey" << str("protectedUserKey").section(u'|', 0, 1) << hmac;
        QTest::newRow("unparsable") << "masterKey" << QString("garbage")
                                    << QStringLiteral("Exception: invalid_profile_key");
        QTest::newRow("empty") << "masterKey" << QString() << QStringLiteral("Exception: invalid_profile_key");
        // This key unwraps correctly and is refused only for its length, 32 bytes where 64 are
        // needed, hence a state error instead of mac_mismatch.
        QTest::newRow("32-byte user key") << "masterKey" << str("protectedShortUserKey")
                                          << QStringLiteral("Bad state: Vault key too short: 32 bytes");
    }
    void wrongOrTamperedUserKeyKeepsEarlierKeys()
    {
        QFETCH(QString, masterKeyName);
        QFETCH(QString, protectedKey);
        QFETCH(QString, failure);
        auto service = unlockedVectorService(false);
        // Encrypted under the keys held now. Decrypting it at the end proves that those same keys
        // survived, which isUnlocked alone would not show.
        const QString probe = await(service->encryptString("still here"));
        const SecureBytes key = masterKey(qPrintable(masterKeyName));

        // verifyMasterKey answers false for each of these rows instead of throwing, including the
        // one whose user key is merely too short.
        QVERIFY(!await(service->verifyMasterKey(key, protectedKey)));

        // unlockVault runs under the held master key; install the one under test first but
        // keep the earlier user keys by failing before step 6.
        if (masterKeyName != "masterKey") {
            // A second service takes the wrong master key, so the unlocked one is left alone.
            // After the failed unlock it still holds its master key but has no user key.
            VaultCryptoService other;
            other.setMasterKey(key);
            const QString text = failureText([&] { await(other.unlockVault(protectedKey)); });
            QCOMPARE(text, failure);
            QVERIFY(!other.isUnlocked());
            QVERIFY(other.hasMasterKey());
            return;
        }
        // Here the service is already unlocked and runs unlockVault again with a bad protected
        // key; the failure must not disturb the keys in use.
        QCOMPARE(failureText([&] { await(service->unlockVault(protectedKey)); }), failure);
        QVERIFY(service->isUnlocked());
        QCOMPARE(await(service->decryptString(probe)), std::optional<QString>("still here"));
    }

    void verifyMasterKeyChangesNothing()
    {
        auto service = unlockedVectorService(false);
        // The key under test is passed as an argument, so the check neither needs nor replaces the
        // one the service holds.
        QVERIFY(await(service->verifyMasterKey(masterKey(), str("protectedUserKey"))));
        QVERIFY(!await(service->verifyMasterKey(masterKey("wrongMasterKey"), str("protectedUserKey"))));
        QVERIFY(!await(service->verifyMasterKey(masterKey(), "not a cipher string")));
        QVERIFY(service->isUnlocked());
        // A service without any keys can verify too, and a positive answer must not leave the
        // master key or the user key behind in it.
        VaultCryptoService empty;
        QVERIFY(await(empty.verifyMasterKey(masterKey(), str("protectedUserKey"))));
        QVERIFY(!empty.hasMasterKey() && !empty.isUnlocked());
    }

    void lockedAndEmptyStates()
    {
        VaultCryptoService service;
        const QString notUnlocked = QStringLiteral("Bad state: Vault not unlocked");
        QCOMPARE(failureText([&] { await(service.unlockVault(str("protectedUserKey"))); }),
                 QStringLiteral("Bad state: Master key not set"));
        // Empty or absent input is answered before the lock is looked at, so it gives no value
        // even on a locked vault. Text that is present throws instead, as the next checks show.
        QCOMPARE(await(service.decryptString(QString())), std::nullopt);
        QCOMPARE(await(service.decryptString(std::nullopt)), std::nullopt);
        QCOMPARE(await(service.decryptBytes(QString())), std::nullopt);
        QCOMPARE(failureText([&] { await(service.decryptString(QString("2.x|y|z"))); }), notUnlocked);
        QCOMPARE(failureText([&] { await(service.decryptBytes(QString("2.x|y|z"))); }), notUnlocked);
        QCOMPARE(failureText([&] { await(service.encryptString("a")); }), notUnlocked);
        QCOMPARE(failureText([&] { await(service.encryptAttachmentKey(QByteArray(64, 0))); }), notUnlocked);
        // Unlike decryptString, this throws on a locked vault even for an empty text.
        QCOMPARE(failureText([&] { await(service.decryptAttachmentKey(QString())); }), notUnlocked);
        // The empty public key is not what gets reported: the locked state is checked first.
        QCOMPARE(failureText([&] { service.wrapVaultKeyWithPublicKey(QByteArray()); }), notUnlocked);
        QVERIFY(!service.exportDecryptKeys());

        service.setMasterKey(masterKey());
        // Holding the master key is not the same as being unlocked; that takes a successful
        // unlockVault.
        QVERIFY(service.hasMasterKey() && !service.isUnlocked());
        QVERIFY(!service.exportDecryptKeys());
    }

    void encryptStringRoundTrip()
    {
        auto service = unlockedVectorService(false);
        for (const QString &plain : {QString(), QStringLiteral("Grüße ✓"), QString(40, u'x')}) {
            const QString a = await(service->encryptString(plain));
            const QString b = await(service->encryptString(plain));
            // Each call draws a fresh IV, so equal plaintexts must not give equal ciphertexts.
            QVERIFY(a != b);
            const auto cs = CipherString::tryParse(a);
            QVERIFY(a.startsWith("2."));
            QCOMPARE(cs->encType, 2);
            QCOMPARE(cs->iv.size(), 16);
            QCOMPARE(cs->mac->size(), 32);
            // Padding adds 1 to 16 bytes: the empty string takes 16, the 11 UTF-8 bytes of the
            // second text also 16, and 40 bytes take 48. A length that is a multiple of 16 gains a
            // whole block.
            QCOMPARE(cs->data.size(), (plain.toUtf8().size() / 16 + 1) * 16);
            QCOMPARE(await(service->decryptString(a)), std::optional<QString>(plain));
        }
    }

    void setupOrgKeysInstallsOnlyValidKeys()
    {
        auto service = unlockedVectorService(false);
        LogCapture capture;
        await(service->setupOrgKeys(str("encryptedPrivateKey"), vectorOrgInputs()));
        const QString log = capture.text();
        QVERIFY(service->hasOrgKey("org-a"));
        QVERIFY(service->hasOrgKey("org-long"));
        // One bad entry must not stop the rest: these four are passed over while the two valid
        // keys of the same call are installed.
        for (const char *skipped : {"org-short", "org-type2", "org-garbage", "org-empty"})
            QVERIFY2(!service->hasOrgKey(skipped), skipped);
        // Only the RSA failure is reported.
        QCOMPARE(log.count(QStringLiteral("[Crypto] org key decryption failed for org-garbage: ")), 1);
        // A single line in the whole log shows that the other three were skipped without a
        // message.
        QCOMPARE(log.count(u'\n'), 1);

        const auto keys = service->exportDecryptKeys();
        QCOMPARE(keys->orgKeys.value("org-a").toByteArray(),
                 vectorBytes(cryptoVectors()["orgKeys"][0][QLatin1String("key")]));
        // An organisation key longer than 64 bytes is kept and exported at its full length.
        QCOMPARE(keys->orgKeys.value("org-long").size(), std::size_t(80));

        for (const QJsonValue &v : cryptoVectors()["orgStrings"].toArray())
            QCOMPARE(await(service->decryptWithOrgKey(v["cipher"].toString(), v["org"].toString())),
                     std::optional<QString>(v["plain"].toString()));
        const QJsonObject longKey = cryptoVectors()["orgStringLongKey"].toObject();
        QCOMPARE(await(service->decryptWithOrgKey(longKey["cipher"].toString(), "org-long")),
                 std::optional<QString>("long key"));

        // An unknown organisation and an empty text both give an absent value and log nothing. A
        // known organisation with the wrong key, checked next, gives an absent value too but does
        // log the mismatch.
        LogCapture quiet;
        QCOMPARE(await(service->decryptWithOrgKey(longKey["cipher"].toString(), "org-unknown")), std::nullopt);
        QCOMPARE(await(service->decryptWithOrgKey(QString(), "org-a")), std::nullopt);
        QVERIFY(quiet.text().isEmpty());
        LogCapture wrongKey;
        QCOMPARE(await(service->decryptWithOrgKey(longKey["cipher"].toString(), "org-a")), std::nullopt);
        QVERIFY(wrongKey.text().startsWith("[Crypto] decryptWithOrgKey error for org-a: Exception: mac_mismatch"));

        const QString orgValue = await(service->encryptStringWithOrgKey("org write", "org-a"));
        QCOMPARE(await(service->decryptWithOrgKey(orgValue, "org-a")), std::optional<QString>("org write"));
        // The user key must not open a value written under an organisation key.
        QCOMPARE(await(service->decryptString(orgValue)), std::nullopt);
        // Writing is stricter than reading: with no key for the organisation it throws, so the
        // caller cannot take a missing result for stored data.
        QCOMPARE(failureText([&] { await(service->encryptStringWithOrgKey("x", "org-unknown")); }),
                 QStringLiteral("Bad state: Organization key not available"));
    }

    void setupOrgKeysFailuresKeepEarlierKeys()
    {
        auto service = unlockedVectorService(false);
        await(service->setupOrgKeys(str("encryptedPrivateKey"), vectorOrgInputs()));

        // With an absent or empty private key the call returns without touching the organisation
        // keys already installed.
        await(service->setupOrgKeys(std::nullopt, {}));
        await(service->setupOrgKeys(QString(), {}));
        QVERIFY(service->hasOrgKey("org-a"));

        LogCapture capture;
        // An unusable private key is logged and not thrown, so a caller learns of it only by
        // asking hasOrgKey.
        await(service->setupOrgKeys(str("encryptedNotAKey"), {}));
        QVERIFY(capture.text().startsWith("[Crypto] RSA private key decryption failed: "));
        QVERIFY(service->hasOrgKey("org-a"));

        // A later run without the organisation keeps its key until the keys are replaced.
        await(service->setupOrgKeys(str("encryptedPrivateKey"), {}));
        QVERIFY(service->hasOrgKey("org-a"));

        // The export holds its own copy of the keys. Clearing the service must not empty it, since
        // the checks below still read the user key and both organisation keys, org-a and org-long.
        const auto exported = service->exportDecryptKeys();
        service->clearKeys();
        QVERIFY(!service->hasMasterKey() && !service->isUnlocked() && !service->hasOrgKey("org-a"));
        QCOMPARE(exported->vaultEncKey.toByteArray(), vectorBytes(cryptoVectors()["userKey"]).left(32));
        QCOMPARE(exported->orgKeys.size(), 2);

        // Setting the master key again does not bring the cleared user key back; the vault has to
        // be unlocked anew.
        service->setMasterKey(masterKey());
        QVERIFY(!service->isUnlocked());
    }

    void setupOrgKeysNeedsUnlockedVault()
    {
        VaultCryptoService service;
        service.setMasterKey(masterKey());
        // On a locked vault this neither throws nor remembers its input: nothing is installed, and
        // the call must be repeated after the unlock.
        await(service.setupOrgKeys(str("encryptedPrivateKey"), vectorOrgInputs()));
        QVERIFY(!service.hasOrgKey("org-a"));
        await(service.unlockVault(str("protectedUserKey")));
        await(service.setupOrgKeys(str("encryptedPrivateKey"), vectorOrgInputs()));
        QVERIFY(service.hasOrgKey("org-a"));
        // Setting the master key drops the organisation keys even when it is the same key, so
        // setupOrgKeys has to run again after the next unlock.
        service.setMasterKey(masterKey());
        QVERIFY(!service.hasOrgKey("org-a"));
    }
};

OLVARIN_TEST_GUILESS(TestVaultCryptoService)
#include "tst_vault_crypto_service.moc"
