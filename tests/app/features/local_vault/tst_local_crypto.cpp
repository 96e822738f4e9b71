/*
 * Checks LocalCrypto against fixed test vectors and against its own output. Derived keys and the
 * verifier must equal values from vectors.json, and records listed there must open with the keys
 * listed beside them. The other tests seal records or derive keys, disturb one thing, and look at
 * the failure text or at which keys the instance still holds. Static calls such as seal, open and
 * verifyPassword take all they need as arguments, while encrypt, decrypt and computeVerifier need
 * an earlier deriveKeys on the same instance and refuse to work after clearKeys.
 */
#include "features/local_vault/data/local_crypto.h"

#include "core/errors.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Read from disk on each call. A file that can't be opened aborts the run, but text that doesn't
// parse gives an empty object, which opensRecordsSealedElsewhere notices through its check for an
// empty record list.
QJsonObject vectors()
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/standalone/vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing vectors.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The order matters: encryption key first, MAC key second, as the aggregate is filled by position.
LocalRecordKeys keysFromHex(const QString &enc, const QString &mac)
{
    return {SecureBytes::fromByteArray(QByteArray::fromHex(enc.toLatin1())),
            SecureBytes::fromByteArray(QByteArray::fromHex(mac.toLatin1()))};
}

// Turns a thrown failure into text that can be compared. The specific types come before
// std::exception, and whatever lands there gets the "other: " prefix, so an unexpected error can't
// pass for an expected one.
QString failureText(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const StateError &e) {
        return e.displayText();
    } catch (const CodedException &e) {
        return e.displayText();
    } catch (const LocalFormatError &e) {
        return e.displayText();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    // Empty text means that fn returned without throwing, so tests that only need some failure
    // check for non-empty text.
    return QString();
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The class is declared in a source file, so its moc output has to be
// included at the end.
class TestLocalCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivationMatchesIndependentArgon2id_data();
    void derivationMatchesIndependentArgon2id();
    void upperCaseSaltDerivesSameKeys();
    void verifyPassword();
    void opensRecordsSealedElsewhere();
    void sealedRecordShape();
    void tamperedRecordsAreRefused_data();
    void tamperedRecordsAreRefused();
    void lockedInstanceRefusesWork();
    void saltText();
    void malformedSaltLeavesKeysAlone();
    void keysMatchingTheVerifierAreInstalledOnlyForTheirSession();
};

void TestLocalCrypto::derivationMatchesIndependentArgon2id_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("encryptionKey");
    QTest::addColumn<QString>("macKey");
    QTest::addColumn<QString>("verifier");
    // One row per derivation in the vectors, labelled with its password, so a new vector needs no
    // new code.
    for (const QJsonValue &v : vectors().value("derivations").toArray()) {
        const QJsonObject o = v.toObject();
        QTest::newRow(qPrintable(o.value("password").toString()))
            << o.value("password").toString() << o.value("salt").toString() << o.value("encryptionKey").toString()
            << o.value("macKey").toString() << o.value("verifier").toString();
    }
}

void TestLocalCrypto::derivationMatchesIndependentArgon2id()
{
    QFETCH(QString, password);
    QFETCH(QString, salt);
    QFETCH(QString, encryptionKey);
    QFETCH(QString, macKey);
    QFETCH(QString, verifier);

    LocalCrypto crypto;
    awaitTask(crypto.deriveKeys(password, salt));
    const auto keys = crypto.keys();
    QVERIFY(keys);
    QCOMPARE(keys->encryptionKey.toByteArray().toHex(), encryptionKey.toLatin1());
    QCOMPARE(keys->macKey.toByteArray().toHex(), macKey.toLatin1());
    const QString computed = awaitTask(crypto.computeVerifier());
    QCOMPARE(computed, verifier);
    // Base64 of 32 bytes: ten groups of three bytes and one of two make 11 * 4 = 44 characters,
    // the last of them a single '='.
    QCOMPARE(computed.size(), 44);
    QVERIFY(computed.endsWith(u'='));
}

void TestLocalCrypto::upperCaseSaltDerivesSameKeys()
{
    // Changes only the case of the hex digits. The verifier is computed from the held keys, so
    // comparing it is enough to show that the same keys came out.
    const QJsonObject v = vectors().value("derivations").toArray().at(1).toObject();
    LocalCrypto crypto;
    awaitTask(crypto.deriveKeys(v.value("password").toString(), v.value("salt").toString().toUpper()));
    QCOMPARE(awaitTask(crypto.computeVerifier()), v.value("verifier").toString());
}

void TestLocalCrypto::verifyPassword()
{
    const QJsonObject v = vectors().value("derivations").toArray().at(0).toObject();
    const QString password = v.value("password").toString();
    const QString salt = v.value("salt").toString();
    const QString verifier = v.value("verifier").toString();

    // Holds keys from a different password, to show at the end that verifyPassword doesn't disturb
    // an instance that is already unlocked.
    LocalCrypto unlocked;
    awaitTask(unlocked.deriveKeys(QStringLiteral("other password"), salt));
    const QByteArray before = unlocked.keys()->encryptionKey.toByteArray();

    QVERIFY(awaitTask(LocalCrypto::verifyPassword(verifier, password, salt)));
    QVERIFY(!awaitTask(LocalCrypto::verifyPassword(verifier, password + u' ', salt)));
    // Unusable salts must give false, not an exception: first an odd number of digits, then
    // characters that aren't hex, then valid hex of just one byte.
    QVERIFY(!awaitTask(LocalCrypto::verifyPassword(verifier, password, salt.chopped(1))));
    QVERIFY(!awaitTask(LocalCrypto::verifyPassword(verifier, password, QStringLiteral("zz") + salt.mid(2))));
    QVERIFY(!awaitTask(LocalCrypto::verifyPassword(verifier, password, QStringLiteral("00"))));
    QCOMPARE(unlocked.keys()->encryptionKey.toByteArray(), before);
}

void TestLocalCrypto::opensRecordsSealedElsewhere()
{
    const QJsonObject all = vectors();
    const QJsonObject first = all.value("derivations").toArray().at(0).toObject();
    // The keys come straight from the vectors, so a fault in the derivation can't show up here.
    // Each listed record must have been sealed with this first pair.
    const auto keys = keysFromHex(first.value("encryptionKey").toString(), first.value("macKey").toString());
    const QJsonArray records = all.value("records").toArray();
    // Without this check an empty list would skip the loop and the test would pass having opened
    // nothing.
    QVERIFY(!records.isEmpty());
    for (const QJsonValue &r : records)
        QCOMPARE(LocalCrypto::open(keys, r.toObject().value("record").toString()),
                 r.toObject().value("plaintext").toString());
}

void TestLocalCrypto::sealedRecordShape()
{
    LocalCrypto crypto;
    awaitTask(crypto.deriveKeys(QStringLiteral("password1"), LocalCrypto::generateSaltHex()));

    const QStringList empty = awaitTask(crypto.encrypt(QString())).split(u'|');
    QCOMPARE(empty.size(), 3);
    // 16 bytes take 24 Base64 characters and 32 bytes take 44, so the fields are a 16-byte IV, the
    // ciphertext and a 32-byte MAC. Empty text still yields a full block of ciphertext.
    QCOMPARE(empty[0].size(), 24);
    QCOMPARE(empty[1].size(), 24); // one padding block
    QCOMPARE(empty[2].size(), 44);

    const QString text = QStringLiteral("naïve ☃ text");
    const QString a = awaitTask(crypto.encrypt(text));
    const QString b = awaitTask(crypto.encrypt(text));
    // Equal texts must not give equal records, or stored data would show which values repeat. Both
    // still have to decrypt to the same non-ASCII text.
    QVERIFY(a != b);
    QCOMPARE(awaitTask(crypto.decrypt(a)), text);
    QCOMPARE(awaitTask(crypto.decrypt(b)), text);
}

void TestLocalCrypto::tamperedRecordsAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // A wrong number of fields is a format error, even when the first three are intact. Changed
    // contents must report the MAC instead, which holds only if the MAC covers the IV and is
    // checked before decryption can fail on its own.
    QTest::newRow("two fields") << 0 << "FormatException: Invalid blob format";
    QTest::newRow("four fields") << 1 << "FormatException: Invalid blob format";
    QTest::newRow("altered ciphertext byte") << 2 << "Exception: mac_mismatch";
    QTest::newRow("altered IV byte") << 3 << "Exception: mac_mismatch";
    QTest::newRow("shortened MAC") << 4 << "Exception: mac_mismatch";
    QTest::newRow("MAC of another key") << 5 << "Exception: mac_mismatch";
}

void TestLocalCrypto::tamperedRecordsAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    const LocalRecordKeys keys{SecureBytes::fromByteArray(QByteArray(32, 'e')),
                               SecureBytes::fromByteArray(QByteArray(32, 'm'))};
    const QString record = LocalCrypto::seal(keys, QStringLiteral("secret value 1234567890"));
    QStringList f = record.split(u'|');
    // Flips the lowest bit of the decoded bytes and encodes them again. The field stays valid
    // Base64 of the same length, so nothing but the MAC can give the change away.
    auto flipFirstByte = [](const QString &field) {
        QByteArray bytes = QByteArray::fromBase64(field.toLatin1());
        bytes[0] = char(bytes[0] ^ 0x01);
        return QString::fromLatin1(bytes.toBase64());
    };
    QString tampered;
    switch (kind) {
    case 0: tampered = f[0] + u'|' + f[1]; break;
    case 1: tampered = record + QStringLiteral("|AAAA"); break;
    case 2:
        f[1] = flipFirstByte(f[1]);
        tampered = f.join(u'|');
        break;
    case 3:
        f[0] = flipFirstByte(f[0]);
        tampered = f.join(u'|');
        break;
    case 4:
        // Keeps 31 of the 32 MAC bytes. That still encodes to 44 characters, now ending in "==",
        // so the text length doesn't reveal it, and a comparison limited to the shorter length
        // would wrongly accept it.
        f[2] = QString::fromLatin1(QByteArray::fromBase64(f[2].toLatin1()).left(31).toBase64());
        tampered = f.join(u'|');
        break;
    case 5: {
        // Only the MAC key differs. The record itself is unchanged and is opened with the other
        // keys, hence the separate check and early return.
        const LocalRecordKeys other{SecureBytes::fromByteArray(QByteArray(32, 'e')),
                                    SecureBytes::fromByteArray(QByteArray(32, 'x'))};
        tampered = record;
        QCOMPARE(failureText([&] { LocalCrypto::open(other, tampered); }), expected);
        return;
    }
    }
    QCOMPARE(failureText([&] { LocalCrypto::open(keys, tampered); }), expected);
}

void TestLocalCrypto::lockedInstanceRefusesWork()
{
    LocalCrypto crypto;
    awaitTask(crypto.deriveKeys(QStringLiteral("password1"), LocalCrypto::generateSaltHex()));
    // Made while unlocked, so that the later decrypt is refused for the missing keys and not for a
    // bad record.
    const QString record = awaitTask(crypto.encrypt(QStringLiteral("x")));
    crypto.clearKeys();
    // Clearing twice must do no harm.
    crypto.clearKeys();
    QVERIFY(!crypto.isUnlocked());
    // The call and the wait both sit inside the lambda, so the failure is caught whether it is
    // thrown at once or when the task is awaited.
    QCOMPARE(failureText([&] { awaitTask(crypto.encrypt(QStringLiteral("x"))); }), "Bad state: Vault not unlocked");
    QCOMPARE(failureText([&] { awaitTask(crypto.decrypt(record)); }), "Bad state: Vault not unlocked");
    QCOMPARE(failureText([&] { awaitTask(crypto.computeVerifier()); }), "Bad state: Keys not derived");
}

void TestLocalCrypto::saltText()
{
    const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{32}$"));
    bool sawLeadingZero = false;
    // Catches bytes written without zero padding, such as 5 as "5" and not "05". Over 200 salts of
    // 16 bytes, 3200 leading digits are looked at, each zero with a chance of 1 in 16, so seeing
    // none by luck is practically impossible.
    for (int i = 0; i < 200; ++i) {
        const QString salt = LocalCrypto::generateSaltHex();
        QVERIFY2(lowerHex.match(salt).hasMatch(), qPrintable(salt));
        for (int j = 0; j < salt.size(); j += 2)
            sawLeadingZero |= salt[j] == u'0';
    }
    QVERIFY(sawLeadingZero);
}

void TestLocalCrypto::malformedSaltLeavesKeysAlone()
{
    LocalCrypto crypto;
    const QString salt = LocalCrypto::generateSaltHex();
    awaitTask(crypto.deriveKeys(QStringLiteral("password1"), salt));
    const QString verifier = awaitTask(crypto.computeVerifier());
    // Here a bad salt must throw, unlike in verifyPassword. The three cases are an odd length, a
    // character that isn't hex, and pairs like "+1", which a number parser that allows signs would
    // read as 1.
    QVERIFY(!failureText([&] {
                 awaitTask(crypto.deriveKeys(QStringLiteral("password2"), QStringLiteral("abc")));
             }).isEmpty());
    QVERIFY(!failureText([&] {
                 awaitTask(crypto.deriveKeys(QStringLiteral("password2"), QStringLiteral("0g")));
             }).isEmpty());
    QVERIFY(!failureText([&] {
                 awaitTask(crypto.deriveKeys(QStringLiteral("password2"), QStringLiteral("+1+1+1+1+1+1+1+1")));
             }).isEmpty());
    // The verifier still matches password1, so none of the failed calls replaced or cleared the
    // keys.
    QCOMPARE(awaitTask(crypto.computeVerifier()), verifier);
}

// The local sign-in: a wrong password installs nothing and leaves the held keys; a lock during
// the derivation wins over it.
void TestLocalCrypto::keysMatchingTheVerifierAreInstalledOnlyForTheirSession()
{
    const QJsonObject v = vectors().value("derivations").toArray().at(0).toObject();
    const QString password = v.value("password").toString();
    const QString salt = v.value("salt").toString();
    const QString verifier = v.value("verifier").toString();

    LocalCrypto crypto;
    awaitTask(crypto.deriveKeys(QStringLiteral("other password"), salt));
    const QByteArray before = crypto.keys()->encryptionKey.toByteArray();
    // A wrong password is an ordinary false result, and the keys of the other password must stay
    // in place.
    QVERIFY(!awaitTask(crypto.deriveKeysMatching(password + u' ', salt, {}, verifier)));
    QCOMPARE(crypto.keys()->encryptionKey.toByteArray(), before);

    QVERIFY(awaitTask(crypto.deriveKeysMatching(password, salt, {}, verifier)));
    QCOMPARE(awaitTask(crypto.computeVerifier()), verifier);

    // Starts from a locked instance, so that keys found at the end could only have come from the
    // sign-in below.
    crypto.clearKeys();
    // A QCoro task starts running when it is called, so the clearKeys that follows falls between
    // the start of the sign-in and its result. Even with the right password the task must then
    // fail and install nothing.
    QCoro::Task<bool> signingIn = crypto.deriveKeysMatching(password, salt, {}, verifier);
    crypto.clearKeys(); // the lock, while the derivation runs
    QVERIFY(!failureText([&] { awaitTask(std::move(signingIn)); }).isEmpty());
    QVERIFY(!crypto.isUnlocked());
}

OLVARIN_TEST_GUILESS(TestLocalCrypto)
#include "tst_local_crypto.moc"
