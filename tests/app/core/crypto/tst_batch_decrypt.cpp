#include "core/crypto/batch_decrypt.h"
#include "core/crypto/vault_crypto_service.h"

#include "support/await_task.h"
#include "crypto_test_vectors.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

SecureBytes userEncKey()
{
    return SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).left(32));
}

SecureBytes userMacKey()
{
    return SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).mid(32));
}

OrgKeyMap orgKeys()
{
    return {{"org-a", SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["orgKeys"][0][QLatin1String("key")]))}};
}

QList<QJsonObject> vectorItems()
{
    QList<QJsonObject> items;
    for (const QJsonValue &item : cryptoVectors()["items"].toArray())
        items.append(item.toObject());
    return items;
}

QJsonObject vectorItem(const QString &id)
{
    for (const QJsonObject &item : vectorItems())
        if (item.value("id").toString() == id || item.value("Id").toString() == id)
            return item;
    qFatal("no such item");
}

int indexOf(const QString &id)
{
    const QList<QJsonObject> items = vectorItems();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].value("id").toString() == id || items[i].value("Id").toString() == id)
            return i;
    return -1;
}

QVariant uiDecrypt(VaultCryptoService &service, const QJsonObject &item, const QJsonValue &cipher)
{
    const QString org = item.value("organizationId").toString();
    std::optional<QString> text = cipher.isString() ? std::optional<QString>(cipher.toString()) : std::nullopt;
    const auto plain = org.isEmpty() || !service.hasOrgKey(org) ? awaitTask(service.decryptString(text))
                                                                : awaitTask(service.decryptWithOrgKey(text, org));
    return plain ? QVariant(*plain) : QVariant();
}

const QStringList kIdentityFields = {"title",    "firstName",      "middleName",   "lastName", "address1",
                                     "address2", "address3",       "city",         "state",    "postalCode",
                                     "country",  "company",        "email",        "phone",    "ssn",
                                     "username", "passportNumber", "licenseNumber"};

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
        QTest::newRow("empty plaintext") << v["strings"][1][QLatin1String("cipher")].toString()
                                         << QVariant(QByteArray(""));
        const QJsonObject variants = v["prefixVariants"].toObject();
        QTest::newRow("type 0") << variants["type0"].toString() << QVariant(QByteArray("prefix variants"));
        QTest::newRow("type 12") << variants["type12"].toString() << QVariant(QByteArray("prefix variants"));
        QTest::newRow("fourth part") << variants["fourParts"].toString() << QVariant(QByteArray("prefix variants"));
        QTest::newRow("two parts") << variants["twoParts"].toString() << QVariant();
        QTest::newRow("one part") << QStringLiteral("2.AAAA") << QVariant();
        QTest::newRow("empty") << QString() << QVariant();
        QTest::newRow("type 4") << QStringLiteral("4.AAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("letter prefix") << QStringLiteral("x.AAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("non-ascii") << QString::fromUtf8("2.ÄAAA|AAAA|AAAA") << QVariant();
        QTest::newRow("empty ciphertext") << v["padding"]["emptyCiphertext"].toString() << QVariant();
        QTest::newRow("last byte 0") << v["padding"]["lastByte0"].toString() << QVariant();
        QTest::newRow("last byte 17") << v["padding"]["lastByte17"].toString() << QVariant();
        const QJsonObject four = v["padding"]["lastByte4"].toObject();
        QTest::newRow("last byte 4") << four["cipher"].toString() << QVariant(vectorBytes(four["plainBlock"]).left(12));
        QString tampered = v["strings"][0][QLatin1String("cipher")].toString();
        tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == u'A' ? u'B' : u'A';
        QTest::newRow("mac changed") << tampered << QVariant();
    }
    void singleValues()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const auto plain = batchDecryptToBytes(text, userEncKey(), userMacKey());
        QCOMPARE(plain.has_value(), expected.isValid());
        if (plain)
            QCOMPARE(*plain, expected.toByteArray());
    }

    // The UI thread's decryption checks the whole PKCS#7 padding; the worker only the last
    // byte. Every other value gives the same result on both paths.
    void workerAndUiDifferOnlyInThePaddingRule()
    {
        auto service = unlockedVectorService(true);
        const QJsonObject padding = cryptoVectors()["padding"].toObject();
        for (const char *name : {"emptyCiphertext", "lastByte0", "lastByte17"}) {
            const QString text = padding[QLatin1String(name)].toString();
            QVERIFY(!batchDecryptToBytes(text, userEncKey(), userMacKey()));
            QVERIFY(!awaitTask(service->decryptBytes(text)));
        }
        QVERIFY(!awaitTask(service->decryptBytes("4.AAAA")));
        const QString lastByte4 = padding["lastByte4"]["cipher"].toString();
        QVERIFY(batchDecryptToBytes(lastByte4, userEncKey(), userMacKey()));
        QVERIFY(!awaitTask(service->decryptBytes(lastByte4)));
    }

    void ciphersAgreeWithUiDecryption()
    {
        auto service = unlockedVectorService(true);
        const QList<QJsonObject> items = vectorItems();
        const QList<QVariantMap> maps = batchDecryptCiphers(items, userEncKey(), userMacKey(), orgKeys());
        QCOMPARE(maps.size(), items.size());

        for (const char *id :
             {"i-login", "i-note", "i-card", "i-identity", "i-ssh", "i-org", "i-org-unknown", "i-bad"}) {
            const QJsonObject item = vectorItem(id);
            const QVariantMap map = maps[indexOf(id)];
            const QVariant name = uiDecrypt(*service, item, item["name"]);
            QCOMPARE(map["name"], name.isValid() ? name : QVariant("(unknown)"));
            QCOMPARE(map["notes"], uiDecrypt(*service, item, item["notes"]));
            const auto comparePart = [&](const char *part, const QStringList &keys) {
                if (!item.contains(QLatin1String(part))) {
                    QVERIFY(!map.contains(QLatin1String(part)));
                    return;
                }
                const QVariantMap decrypted = map[QLatin1String(part)].toMap();
                for (const QString &k : keys)
                    QCOMPARE(decrypted[k], uiDecrypt(*service, item, item[QLatin1String(part)][k]));
            };
            comparePart("login", {"username", "password", "totp"});
            comparePart("card", {"cardholderName", "brand", "number", "expMonth", "expYear", "code"});
            comparePart("identity", kIdentityFields);
            comparePart("sshKey", {"privateKey", "publicKey", "keyFingerprint"});
            if (item.contains("login")) {
                QStringList uris;
                for (const QJsonValue &uri : item["login"]["uris"].toArray()) {
                    const QVariant plain = uiDecrypt(*service, item, uri["uri"]);
                    if (!plain.toString().isEmpty())
                        uris.append(plain.toString());
                }
                QCOMPARE(map["login"].toMap()["uris"].toStringList(), uris);
            }
            const QVariantList attachments = map["attachments"].toList();
            const QJsonArray rawAttachments = item["attachments"].toArray();
            QCOMPARE(attachments.size(), rawAttachments.size());
            for (int i = 0; i < rawAttachments.size(); ++i) {
                const QVariant fileName = uiDecrypt(*service, item, rawAttachments[i]["fileName"]);
                QCOMPARE(attachments[i].toMap()["fileName"], fileName.isValid() ? fileName : QVariant(QString()));
            }
        }
    }

    void cipherMapShapes()
    {
        const QList<QVariantMap> maps = batchDecryptCiphers(vectorItems(), userEncKey(), userMacKey(), orgKeys());

        const QVariantMap login = maps[indexOf("i-login")];
        QCOMPARE(login["tags"].toStringList(), QStringList({"work", "mail"}));
        const QVariantMap loginPart = login["login"].toMap();
        QCOMPARE(loginPart["password"], QVariant(QString::fromUtf8("pw ✓")));
        QCOMPARE(loginPart["uris"].toStringList(), QStringList({"https://mail.example", "ssh://host"}));
        QCOMPARE(loginPart["passwordExpiresAt"], QVariant("2030-01-01T00:00:00Z"));
        const QVariantList fields = login["fields"].toList();
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].toMap(),
                 (QVariantMap{{"name", "pin"}, {"value", "1234"}, {"type", 1}, {"linkedId", QVariant()}}));
        QCOMPARE(fields[1].toMap()["value"], QVariant("raw-linked"));
        QCOMPARE(fields[1].toMap()["linkedId"].toInt(), 100);
        QCOMPARE(fields[1].toMap()["type"], QVariant(3));
        const QVariantList attachments = login["attachments"].toList();
        const QVariantMap a1 = attachments[0].toMap();
        QCOMPARE(a1["id"], QVariant("a1"));
        QCOMPARE(a1["fileName"], QVariant("doc.pdf"));
        QCOMPARE(a1["size"], QVariant("1234")); // raw value, checked by the receiver
        QCOMPARE(a1["sizeName"], QVariant("1.2 KB"));
        QCOMPARE(a1["url"], QVariant("https://x/a1"));
        QCOMPARE(a1["keyBytes"].toByteArray(), vectorBytes(cryptoVectors()["attachment"][QLatin1String("key")]));
        const QVariantMap a2 = attachments[1].toMap();
        QCOMPARE(a2["fileName"], QVariant(QString()));
        QCOMPARE(a2["size"].toInt(), 5);
        QCOMPARE(a2["sizeName"], QVariant(QString()));
        QVERIFY(!a2["keyBytes"].isValid());

        const QVariantMap pascal = maps[indexOf("i-pascal")];
        QCOMPARE(pascal["name"], QVariant("Pascal"));
        QCOMPARE(pascal["login"].toMap()["username"], QVariant("P"));
        QCOMPARE(pascal["login"].toMap()["uris"].toStringList(), QStringList());
        QCOMPARE(pascal["fields"].toList()[0].toMap()["value"], QVariant("v"));

        const QVariantMap identity = maps[indexOf("i-identity")]["identity"].toMap();
        QCOMPARE(identity.size(), 18);
        QCOMPARE(identity["licenseNumber"], QVariant("licenseNumber value"));

        QCOMPARE(maps[indexOf("i-org")]["attachments"].toList()[0].toMap()["keyBytes"].toByteArray(),
                 vectorBytes(cryptoVectors()["attachment"][QLatin1String("key")]));
        QCOMPARE(maps[indexOf("i-org-unknown")]["name"], QVariant("Falls back to user key"));
        QCOMPARE(maps[indexOf("i-bad")]["name"], QVariant("(unknown)"));

        const QVariantMap errorMap{
            {"name", "(error)"}, {"notes", QVariant()}, {"fields", QVariantList()}, {"attachments", QVariantList()}};
        for (const char *id : {"i-badfield", "i-badtype", "i-badlogin"})
            QCOMPARE(maps[indexOf(id)], errorMap);
    }

    // Identity records spell the number "ssn" or, from PascalCase servers, "SSN"; the
    // camelCase key wins when both are there.
    void identityNumberSpellings_data()
    {
        QTest::addColumn<QJsonObject>("identity");
        QTest::addColumn<QVariant>("expected");
        const QJsonObject v = cryptoVectors();
        const QString hello = v["strings"][0][QLatin1String("cipher")].toString();
        const QString empty = v["strings"][1][QLatin1String("cipher")].toString();
        QTest::newRow("camel") << QJsonObject{{"ssn", hello}} << QVariant("hello");
        QTest::newRow("capitals") << QJsonObject{{"SSN", hello}} << QVariant("hello");
        QTest::newRow("first letter only") << QJsonObject{{"Ssn", hello}} << QVariant("hello");
        QTest::newRow("camel before capitals") << QJsonObject{{"ssn", hello}, {"SSN", empty}} << QVariant("hello");
        QTest::newRow("null camel falls back")
            << QJsonObject{{"ssn", QJsonValue()}, {"SSN", hello}} << QVariant("hello");
        QTest::newRow("none") << QJsonObject{{"Title", hello}} << QVariant();
    }
    void identityNumberSpellings()
    {
        QFETCH(QJsonObject, identity);
        QFETCH(QVariant, expected);
        const QJsonObject item{{"id", "i"}, {"type", 4}, {"Identity", identity}};
        const QList<QVariantMap> maps = batchDecryptCiphers({item}, userEncKey(), userMacKey(), {});
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps[0]["identity"].toMap()["ssn"], expected);
    }

    void namesAndFlags()
    {
        const QList<QVariantMap> maps = batchDecryptNames(vectorItems(), userEncKey(), userMacKey(), orgKeys());
        const auto check = [&](const char *id, const QVariant &name, const QVariant &firstUri, bool hasPassword,
                               bool hasUsername) {
            const QVariantMap map = maps[indexOf(id)];
            QCOMPARE(map["name"], name);
            QCOMPARE(map["firstUri"], firstUri);
            QCOMPARE(map["hasPassword"].toBool(), hasPassword);
            QCOMPARE(map["hasUsername"].toBool(), hasUsername);
        };
        check("i-login", "Mail", "https://mail.example", true, true);
        QCOMPARE(maps[indexOf("i-login")]["tags"].toStringList(), QStringList({"work", "mail"}));
        // The encrypted empty password is a non-empty text.
        check("i-pascal", "Pascal", QVariant(), true, true);
        check("i-card", "Visa", QVariant(), false, false);
        check("i-org", "Org login", "https://org", true, true);
        check("i-bad", "(unknown)", QVariant(), true, true);
        check("i-badfield", "Broken field", QVariant(), false, false);
        const QVariantMap broken = maps[indexOf("i-badlogin")];
        QCOMPARE(broken,
                 (QVariantMap{
                     {"name", "(error)"}, {"firstUri", QVariant()}, {"hasPassword", false}, {"hasUsername", false}}));
    }

    void runsOnAWorkerWithExportedKeys()
    {
        auto service = unlockedVectorService(true);
        const std::optional<VaultDecryptKeys> keys = service->exportDecryptKeys();
        const QList<QJsonObject> items = vectorItems();
        ThreadPoolWorkerRunner runner;
        auto job = [items, keys = *keys] {
            return batchDecryptCiphers(items, keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
        };
        service->clearKeys();
        const QList<QVariantMap> onWorker = awaitTask(runner.run(std::move(job)));
        QCOMPARE(onWorker, batchDecryptCiphers(items, userEncKey(), userMacKey(), orgKeys()));
    }
};

OLVARIN_TEST_GUILESS(TestBatchDecrypt)
#include "tst_batch_decrypt.moc"
