#include "core/crypto/crypto_primitives.h"
#include "core/network/http_response.h"
#include "features/import/data/proton_item_content.h"
#include "features/import/data/proton_key_passphrase.h"
#include "features/import/data/proton_pass_answers.h"
#include "support/proton_fixtures.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

QByteArray itemContent(const QString &name)
{
    for (const QJsonValue &v : ProtonFixtures::manifest().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return QByteArray::fromHex(v.toObject().value(QStringLiteral("content")).toString().toLatin1());
    qFatal("no item fixture %s", qPrintable(name));
}

QString itemData(const QString &name)
{
    for (const QJsonValue &v : ProtonFixtures::manifest().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() == name)
            return v.toObject().value(QStringLiteral("data")).toString();
    qFatal("no item fixture %s", qPrintable(name));
}

// A protobuf field of wire type 2.
QByteArray lengthDelimited(int field, const QByteArray &bytes)
{
    return QByteArray(1, char(field << 3 | 2)) + char(bytes.size()) + bytes;
}

QString readFailureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const FormatError &error) {
        return error.message();
    } catch (const JsonTypeError &error) {
        return error.message();
    }
    return QString();
}

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

} // namespace

class TestProtonPassAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The bcrypt library of Python made these passphrases (make_fixtures.py).
    void keyPassphraseEqualsTheBcryptLibrarys_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("keySalt");
        QTest::addColumn<QString>("passphrase");
        int i = 0;
        for (const QJsonValue &v : ProtonFixtures::manifest().value(QStringLiteral("bcrypt")).toArray()) {
            const QJsonObject c = v.toObject();
            QTest::newRow(qPrintable(QStringLiteral("case %1").arg(++i)))
                << c.value(QStringLiteral("password")).toString() << c.value(QStringLiteral("keySalt")).toString()
                << c.value(QStringLiteral("passphrase")).toString();
        }
    }
    void keyPassphraseEqualsTheBcryptLibrarys()
    {
        QFETCH(QString, password);
        QFETCH(QString, keySalt);
        QFETCH(QString, passphrase);
        QCOMPARE(protonDerivePassphrase(password, keySalt), passphrase);
        QCOMPARE(passphrase.size(), 60);
        QVERIFY(passphrase.startsWith(QStringLiteral("$2y$10$")));
        // White space and missing padding in the salt change nothing.
        QString spaced = keySalt;
        spaced.remove(QLatin1Char('='));
        spaced.insert(4, QStringLiteral(" \n"));
        QCOMPARE(protonDerivePassphrase(password, spaced), passphrase);
    }

    void keySaltsThatCannotBeUsed()
    {
        QCOMPARE(readFailureOf([] {
                     protonDerivePassphrase(QStringLiteral("pw"), QString::fromLatin1(QByteArray(15, 's').toBase64()));
                 }),
                 QStringLiteral("Invalid key salt"));
        QCOMPARE(readFailureOf([] { protonDerivePassphrase(QStringLiteral("pw"), QStringLiteral("not*base64")); }),
                 QStringLiteral("Invalid key salt"));
    }

    void itemContentsThatProtocEncoded_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("isLogin");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("totp");
        QTest::newRow("full login") << "login_full"
                                    << "Mail account"
                                    << "Backup codes are in the safe" << true << "ann@example.test"
                                    << "ann"
                                    << "s3cret pässword"
                                    << QStringList{"https://mail.example.test", "https://webmail.example.test/login",
                                                   "imap://mail.example.test"}
                                    << "otpauth://totp/Mail:ann?secret=JBSWY3DPEHPK3PXP";
        QTest::newRow("e-mail only") << "login_email_only"
                                     << "Shop"
                                     << "" << true << "bob@example.test"
                                     << ""
                                     << "hunter2" << QStringList{} << "";
        QTest::newRow("note") << "note_only"
                              << "Wi-Fi at home"
                              << "Network: Olvarin\nKey: 12345678" << false << ""
                              << ""
                              << "" << QStringList{} << "";
        QTest::newRow("unknown fields of wire types 0, 1, 2, 5")
            << "login_unknown_fields"
            << "Bank"
            << "" << true << ""
            << "carol"
            << "pa55" << QStringList{"https://bank.example.test"} << "";
        QTest::newRow("empty URL among others")
            << "login_empty_url"
            << "Router"
            << "" << true << ""
            << "admin"
            << "" << QStringList{"http://192.168.1.1", "", "http://router.local"} << "";
    }
    void itemContentsThatProtocEncoded()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QString, note);
        QFETCH(bool, isLogin);
        QFETCH(QString, email);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QStringList, urls);
        QFETCH(QString, totp);
        const ProtonItemContent content = decodeProtonItem(itemContent(fixture));
        QCOMPARE(content.name, name);
        QCOMPARE(content.note, note);
        QCOMPARE(content.login.has_value(), isLogin);
        if (isLogin) {
            QCOMPARE(content.login->email, email);
            QCOMPARE(content.login->username, username);
            QCOMPARE(content.login->password, password);
            QCOMPARE(content.login->urls, urls);
            QCOMPARE(content.login->totp.value_or(QString()), totp);
            QCOMPARE(content.login->totp.has_value(), !totp.isEmpty());
        }
    }

    void malformedItemContents_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("name");
        QTest::newRow("group (wire type 3)") << itemContent(QStringLiteral("with_group")) << "Unknown wire type: 3"
                                             << "";
        QTest::newRow("end group (wire type 4)") << QByteArray("\x0C", 1) << "Unknown wire type: 4"
                                                 << "";
        QTest::newRow("length past the end") << QByteArray("\x0A\x05\x0A\x01", 4) << "Data ends early"
                                             << "";
        QTest::newRow("fixed64 cut short") << QByteArray("\xA9\x01\x01\x02", 4) << "Data ends early"
                                           << "";
        QTest::newRow("later metadata replaces earlier")
            << lengthDelimited(1, lengthDelimited(1, "first") + lengthDelimited(2, "note"))
                   + lengthDelimited(1, lengthDelimited(1, "second"))
            << ""
            << "second";
        QTest::newRow("metadata of wire type 0 is skipped")
            << QByteArray("\x08\x05", 2) + lengthDelimited(1, lengthDelimited(1, "kept")) << ""
            << "kept";
        QTest::newRow("malformed UTF-8") << lengthDelimited(1, lengthDelimited(1, "a\xFF"
                                                                                  "b"))
                                         << ""
                                         << "a\uFFFDb";
        QTest::newRow("empty") << QByteArray() << ""
                               << "";
    }
    void malformedItemContents()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        QFETCH(QString, name);
        ProtonItemContent content;
        QCOMPARE(readFailureOf([&] { content = decodeProtonItem(bytes); }), failure);
        QCOMPARE(content.name, name);
    }

    // Which key and which salt the sign-in keeps.
    void userKeyChoice_data()
    {
        QTest::addColumn<QJsonObject>("keys");
        QTest::addColumn<QJsonObject>("salts");
        QTest::addColumn<QString>("privateKey");
        QTest::addColumn<QString>("keySalt");
        const QJsonObject twoSalts = jsonObject(
            "{'KeySalts':[{'ID':'a','KeySalt':'saltA'},{'ID':'b','KeySalt':'saltB'}]}");
        QTest::newRow("primary key with its salt")
            << jsonObject("{'Keys':[{'ID':'a','PrivateKey':'A','Primary':0},{'ID':'b','PrivateKey':'B','Primary':1}]}")
            << twoSalts << "B"
            << "saltB";
        QTest::newRow("no primary: the first key")
            << jsonObject("{'Keys':[{'ID':'a','PrivateKey':'A'},{'ID':'b','PrivateKey':'B','Primary':0}]}") << twoSalts
            << "A"
            << "saltA";
        QTest::newRow("key without its salt: the first salt")
            << jsonObject("{'Keys':[{'ID':'c','PrivateKey':'C','Primary':1}]}") << twoSalts << "C"
            << "saltA";
        QTest::newRow("no keys") << jsonObject("{'Keys':[]}") << twoSalts << ""
                                 << "";
        QTest::newRow("keys absent") << jsonObject("{}") << twoSalts << ""
                                     << "";
        QTest::newRow("salts absent") << jsonObject("{'Keys':[{'ID':'a','PrivateKey':'A'}]}")
                                      << jsonObject("{'KeySalts':null}") << ""
                                      << "";
        QTest::newRow("key without PrivateKey") << jsonObject("{'Keys':[{'ID':'a','Primary':1}]}") << twoSalts << ""
                                                << "";
        QTest::newRow("empty salt") << jsonObject("{'Keys':[{'ID':'a','PrivateKey':'A'}]}")
                                    << jsonObject("{'KeySalts':[{'ID':'a','KeySalt':''}]}") << ""
                                    << "";
    }
    void userKeyChoice()
    {
        QFETCH(QJsonObject, keys);
        QFETCH(QJsonObject, salts);
        QFETCH(QString, privateKey);
        QFETCH(QString, keySalt);
        const std::optional<ProtonUserKey> key = protonUserKey(keys, salts);
        QCOMPARE(key.has_value(), !privateKey.isEmpty());
        if (key) {
            QCOMPARE(key->privateKey, privateKey);
            QCOMPARE(key->keySalt, keySalt);
        }
    }

    void srpChallengeFields()
    {
        const ProtonSrpChallenge c = protonSrpChallenge(
            jsonObject("{'Modulus':'AQI\\nD','ServerEphemeral':'BAU=','Salt':'Bg==','SRPSession':'s1','Version':4}"));
        QCOMPARE(c.modulus, QByteArray("\x01\x02\x03", 3));
        QCOMPARE(c.serverEphemeral, QByteArray("\x04\x05", 2));
        QCOMPARE(c.salt, QByteArray("\x06", 1));
        QCOMPARE(c.session, QStringLiteral("s1"));
        QCOMPARE(readFailureOf([] {
                     protonSrpChallenge(jsonObject("{'Modulus':'AQ==','ServerEphemeral':'AQ==','SRPSession':'s'}"));
                 }),
                 QStringLiteral("Salt is missing"));
        QCOMPARE(readFailureOf([] {
                     protonSrpChallenge(
                         jsonObject("{'Modulus':1,'ServerEphemeral':'AQ==','Salt':'AQ==','SRPSession':'s'}"));
                 }),
                 QStringLiteral("Modulus is not a text"));
        QCOMPARE(readFailureOf([] {
                     protonSrpChallenge(jsonObject(
                         "{'Modulus':'AQ==','ServerEphemeral':'AQ==','Salt':'AQ==','SRPSession':'s','Version':'4'}"));
                 }),
                 QStringLiteral("Version is not an integer"));
    }

    void shareAnswers()
    {
        QCOMPARE(protonShareIds(jsonObject("{'Shares':[{'ShareID':'a'},{'ShareID':'b'}]}")), QStringList({"a", "b"}));
        QCOMPARE(protonShareIds(jsonObject("{}")), QStringList());
        QCOMPARE(readFailureOf([] { protonShareIds(jsonObject("{'Shares':[{'ShareID':'a'},{}]}")); }),
                 QStringLiteral("ShareID is missing"));

        const QList<ProtonShareKeyEntry> entries = protonShareKeyEntries(jsonObject(
            "{'ShareKeys':[{'KeyRotation':2,'Key':'AQI\\nD'},{'Key':'BA'},{'KeyRotation':3},{'Key':'***'}]}"));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].rotation, 2);
        QCOMPARE(entries[0].message, QByteArray("\x01\x02\x03", 3));
        QCOMPARE(entries[1].rotation, 0);
        QCOMPARE(entries[1].message, QByteArray("\x04", 1));
    }

    void itemDataDecryption()
    {
        const SecureBytes key = SecureBytes::fromByteArray(ProtonFixtures::vaultKey());
        const QByteArray data = protonBase64Field(itemData(QStringLiteral("note_only")), "Data");
        const std::optional<SecureBytes> plain = decryptItemData(data, key);
        QVERIFY(plain);
        QCOMPARE(plain->toByteArray(), itemContent(QStringLiteral("note_only")));

        QByteArray changed = data;
        changed[20] = char(changed[20] ^ 1);
        QVERIFY(!decryptItemData(changed, key));
        QVERIFY(!decryptItemData(data.first(27), key));
        QVERIFY(!decryptItemData(data, SecureBytes::fromByteArray(QByteArray(16, 'k'))));
    }

    // What each item of a share becomes, and what is counted as unreadable.
    void itemsOfAShare()
    {
        QMap<int, SecureBytes> keys;
        keys.insert(1, SecureBytes::fromByteArray(ProtonFixtures::vaultKey()));
        QString wrapped = itemData(QStringLiteral("login_email_only"));
        wrapped.insert(10, QLatin1Char('\n'));
        while (wrapped.endsWith(QLatin1Char('=')))
            wrapped.chop(1);
        const QJsonArray items{
            QJsonObject{{"ItemID", "i1"}, {"KeyRotation", 1}, {"Data", itemData(QStringLiteral("login_full"))}},
            QJsonObject{{"ItemID", "i2"}, {"Name", "no data"}},
            QJsonObject{{"ItemID", "i3"}, {"KeyRotation", 1}, {"Data", wrapped}},
            QJsonObject{{"ItemID", "i4"}, {"KeyRotation", 1}, {"Data", itemData(QStringLiteral("note_only"))}},
            // unreadable, imported from plain fields
            QJsonObject{{"ID", "i5"},
                        {"KeyRotation", 7},
                        {"Data", "AAAA"},
                        {"Title", "Old"},
                        {"Username", ""},
                        {"Password", "pw"},
                        {"URL", "https://old.example"},
                        {"Note", "n"}},
            // unreadable with nothing to import: left out
            QJsonObject{{"ItemID", "i6"}, {"Data", itemData(QStringLiteral("note_only"))}},
            QJsonObject{{"ItemID", "i7"}, {"KeyRotation", 1}, {"Data", "c2hvcnQ="}},
            QJsonObject{{"ItemID", "i8"}, {"KeyRotation", 1}, {"Data", itemData(QStringLiteral("with_group"))}},
            QJsonObject{{"ItemID", "i9"}, {"KeyRotation", 1}, {"Data", 42}},
        };
        const ProtonItemsResult result = protonVaultItems(items, keys, kNow);
        QCOMPARE(result.unreadable, 5);
        QStringList ids;
        for (const VaultItem &item : result.items)
            ids.append(item.id);
        QCOMPARE(ids, QStringList({"i1", "i3", "i4", "i5"}));

        const VaultItem &full = result.items[0];
        QCOMPARE(full.type, CipherType::Login);
        QCOMPARE(full.name, QStringLiteral("Mail account"));
        QCOMPARE(full.notes, std::optional<QString>(QStringLiteral("Backup codes are in the safe")));
        QCOMPARE(full.login->username, std::optional<QString>(QStringLiteral("ann")));
        QCOMPARE(full.login->password, std::optional<QString>(QStringLiteral("s3cret pässword")));
        QCOMPARE(full.login->uris.size(), 3);
        QCOMPARE(full.login->totp,
                 std::optional<QString>(QStringLiteral("otpauth://totp/Mail:ann?secret=JBSWY3DPEHPK3PXP")));
        QCOMPARE(full.revisionDate, kNow);
        QVERIFY(!full.favorite);
        QVERIFY(!full.folderId);

        const VaultItem &emailOnly = result.items[1];
        QCOMPARE(emailOnly.login->username, std::optional<QString>(QStringLiteral("bob@example.test")));
        QCOMPARE(emailOnly.login->totp, std::nullopt);
        QCOMPARE(emailOnly.notes, std::nullopt);

        const VaultItem &note = result.items[2];
        QCOMPARE(note.type, CipherType::SecureNote);
        QCOMPARE(note.name, QStringLiteral("Wi-Fi at home"));
        QVERIFY(!note.login);

        const VaultItem &plain = result.items[3];
        QCOMPARE(plain.type, CipherType::Login);
        QCOMPARE(plain.name, QStringLiteral("Old"));
        QCOMPARE(plain.login->username, std::optional<QString>(QString()));
        QCOMPARE(plain.login->password, std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(plain.login->uris, QStringList({"https://old.example"}));
        QCOMPARE(plain.notes, std::optional<QString>(QStringLiteral("n")));
    }
};

OLVARIN_TEST_GUILESS(TestProtonPassAnswers)
#include "tst_proton_pass_answers.moc"
