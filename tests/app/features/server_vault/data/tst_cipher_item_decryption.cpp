/*
 * Decrypts the items of the shared crypto test vectors and holds the results against two measures:
 * the key service decrypting value by value, and plain texts written out in the tests. An item is
 * found by id in the vectors, read into a CipherItemRaw, and handed with a BatchDecryptor to
 * decryptItem for the full item or to decryptShell for the short form a list needs. The helpers
 * build their keys afresh from the vectors on each call, so the test functions share no state and
 * can run in any order. The last test runs the same path on a worker thread, with keys exported
 * before the service forgets them.
 */
#include "features/server_vault/data/cipher_item_decryption.h"

#include "app/core/crypto/crypto_test_vectors.h"
#include "core/crypto/vault_crypto_service.h"
#include "features/server_vault/data/json_fields.h"
#include "foundation/worker/worker_runner.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The vectors' user key is one run of bytes that holds two keys: bytes 0 to 31 are for encryption
// and the rest, from byte 32, for the MAC. Swapping the halves or moving the cut makes both keys
// wrong.
struct Keys
{
    SecureBytes enc = SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).left(32));
    SecureBytes mac = SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["userKey"]).mid(32));
    // The map knows one organization. An item that names another has no key here and is expected
    // to be read with the user key, which itemShapes checks with i-org-unknown.
    OrgKeyMap orgs{
        {"org-a", SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["orgKeys"][0][QLatin1String("key")]))}};
};

// Both spellings of the id are tried so that records in PascalCase are found too. An id that is
// not in the vectors ends the run at once, so a mistyped id cannot pass on an empty object.
QJsonObject vectorItem(const QString &id)
{
    for (const QJsonValue &item : cryptoVectors()["items"].toArray()) {
        const QJsonObject object = item.toObject();
        if (object.value("id").toString() == id || object.value("Id").toString() == id)
            return object;
    }
    qFatal("no such item");
}

// Without listed texts, the name and the addresses are decrypted from the record like the rest.
// The keys are a local declared before the decryptor, so they outlive it even if it refers to them
// instead of copying.
VaultItem decrypted(const QString &id, const ListedTexts *listed = nullptr)
{
    const Keys keys;
    BatchDecryptor decryptor(keys.enc, keys.mac, keys.orgs);
    return decryptItem(CipherItemRaw::fromJson(vectorItem(id)), decryptor, listed);
}

// Takes the same record and keys as decrypted(), so a shell and a full item of one id can be
// compared directly.
VaultItemShell shellOf(const QString &id)
{
    const Keys keys;
    BatchDecryptor decryptor(keys.enc, keys.mac, keys.orgs);
    return decryptShell(CipherItemRaw::fromJson(vectorItem(id)), decryptor);
}

// The measure for the value-by-value comparison: one text goes through the service's own calls. A
// value that is missing or not a string is passed on as nullopt. The organization is looked up
// under its camelCase key alone, so records in PascalCase do not belong in this comparison.
std::optional<QString> uiDecrypt(VaultCryptoService &service, const QJsonObject &item, const QJsonValue &cipher)
{
    const QString org = item.value("organizationId").toString();
    std::optional<QString> text = cipher.isString() ? std::optional<QString>(cipher.toString()) : std::nullopt;
    // The user key serves two cases: an item without an organization, and one whose organization
    // the service has no key for. This is the same fallback the batch decryption has to make.
    return org.isEmpty() || !service.hasOrgKey(org) ? awaitTask(service.decryptString(text))
                                                    : awaitTask(service.decryptWithOrgKey(text, org));
}

// A failed QCOMPARE in here returns from this helper and not from the test function, so the caller
// goes on to its next comparison while the test still counts as failed.
template<typename Details>
void compareDetails(VaultCryptoService &service, const QJsonObject &item, const char *part,
                    const std::optional<Details> &got)
{
    QCOMPARE(got.has_value(), item.contains(QLatin1String(part)));
    if (!got)
        return;
    // Walks the same field table that maps JSON names to members, so a field added to that table
    // is compared here without a change to the test.
    for (const DetailsField<Details> &field : detailsFields<Details>())
        QCOMPARE((*got).*field.member, uiDecrypt(service, item, item[QLatin1String(part)][QLatin1String(field.name)]));
}

} // namespace

class TestCipherItemDecryption : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The workers' decryption gives what the key service gives value by value.
    void itemsAgreeWithValueByValueDecryption()
    {
        auto service = unlockedVectorService(true);
        // These records are looked up by camelCase keys below, which is why i-pascal is not in the
        // list; itemShapes covers it with written-out values.
        for (const char *id :
             {"i-login", "i-note", "i-card", "i-identity", "i-ssh", "i-org", "i-org-unknown", "i-bad"}) {
            const QJsonObject item = vectorItem(id);
            const VaultItem got = decrypted(id);
            // A name that does not decrypt shows as "(unknown)", while notes that do not decrypt
            // stay nullopt. The two defaults differ, so the name needs value_or and the notes do
            // not.
            QCOMPARE(got.name, uiDecrypt(*service, item, item["name"]).value_or("(unknown)"));
            QCOMPARE(got.notes, uiDecrypt(*service, item, item["notes"]));
            compareDetails(*service, item, "card", got.card);
            compareDetails(*service, item, "identity", got.identity);
            compareDetails(*service, item, "sshKey", got.sshKey);
            QCOMPARE(got.login.has_value(), item.contains("login"));
            if (got.login) {
                for (const DetailsField<LoginDetails> &field : kLoginTextFields)
                    QCOMPARE((*got.login).*field.member,
                             uiDecrypt(*service, item, item["login"][QLatin1String(field.name)]));
                QStringList uris;
                for (const QJsonValue &uri : item["login"]["uris"].toArray()) {
                    const QString plain = uiDecrypt(*service, item, uri["uri"]).value_or(QString());
                    // An address that fails to decrypt or decrypts to nothing is expected to be
                    // left out, with no empty entry in its place, so the positions in
                    // got.login->uris can differ from those in the record.
                    if (!plain.isEmpty())
                        uris.append(plain);
                }
                QCOMPARE(got.login->uris, uris);
            }
            const QJsonArray attachments = item["attachments"].toArray();
            // The sizes are compared first because the loop indexes both lists; on a mismatch the
            // test returns here and does not read past the end of the shorter one.
            QCOMPARE(got.attachments.size(), attachments.size());
            for (int i = 0; i < attachments.size(); ++i) {
                // This id is the attachment's and hides the item's id from the outer loop. It is
                // the file name expected when the record's own does not decrypt.
                const QString id = attachments[i]["id"].toString();
                QCOMPARE(got.attachments[i].fileName,
                         uiDecrypt(*service, item, attachments[i]["fileName"]).value_or(id));
            }
        }
    }

    void itemShapes()
    {
        const VaultItem login = decrypted("i-login");
        QCOMPARE(login.tags, QStringList({"work", "mail"}));
        QCOMPARE(login.login->password, QString::fromUtf8("pw ✓"));
        QCOMPARE(login.login->uris, QStringList({"https://mail.example", "ssh://host"}));
        QCOMPARE(login.login->passwordExpiresAt, QDateTime::fromString("2030-01-01T00:00:00Z", Qt::ISODate));
        QCOMPARE(login.fields.size(), 3);
        QCOMPARE(login.fields[0], (CustomField{"pin", "1234", CustomFieldType::Hidden, std::nullopt}));
        // The name is taken from the result itself, so this comparison is about the value, the
        // type and the linked id. For the hidden field above, the linked id has to be absent.
        QCOMPARE(login.fields[1], (CustomField{login.fields[1].name, "raw-linked", CustomFieldType::Linked, 100}));
        const QByteArray fileKey = vectorBytes(cryptoVectors()["attachment"][QLatin1String("key")]);
        QCOMPARE(login.attachments[0], (AttachmentItem{"a1", "doc.pdf", 1234, "1.2 KB", fileKey}));
        // No name: the attachment's id; no key: none.
        QCOMPARE(login.attachments[1], (AttachmentItem{"a2", "a2", 5, QString(), std::nullopt}));

        // Every look-up for this record has to fall back to PascalCase keys. Its login has no
        // addresses, which gives an empty list inside a login that is still there.
        const VaultItem pascal = decrypted("i-pascal");
        QCOMPARE(pascal.name, QStringLiteral("Pascal"));
        QCOMPARE(pascal.login->username, QStringLiteral("P"));
        QCOMPARE(pascal.login->uris, QStringList());
        QCOMPARE(pascal.fields[0].value, QStringLiteral("v"));

        QCOMPARE(decrypted("i-identity").identity->licenseNumber, QStringLiteral("licenseNumber value"));
        // The expected bytes are the ones i-login's first attachment gave, so one file key has to
        // come out of both records.
        QCOMPARE(decrypted("i-org").attachments[0].keyBytes, fileKey);
        QCOMPARE(decrypted("i-org-unknown").name, QStringLiteral("Falls back to user key"));
        // A name that cannot be decrypted does not make decryptItem fail: the item still comes
        // back, with the placeholder as its name.
        QCOMPARE(decrypted("i-bad").name, QStringLiteral("(unknown)"));
    }

    // A record with a value of the wrong kind is refused when it is read, before any decryption;
    // a number sent as a text of digits is a number.
    void recordsOfTheWrongShapeDoNotRead()
    {
        for (const char *id : {"i-badfield", "i-badlogin"})
            QVERIFY_THROWS_EXCEPTION(JsonFormatError, CipherItemRaw::fromJson(vectorItem(id)));
        QCOMPARE(decrypted("i-badtype").fields.first().type, CustomFieldType::Hidden);
    }

    // Identity records spell the number "ssn" or, from PascalCase servers, "SSN"; the
    // camelCase key wins when both are there.
    void identityNumberSpellings_data()
    {
        QTest::addColumn<QJsonObject>("identity");
        QTest::addColumn<std::optional<QString>>("expected");
        const QJsonObject v = cryptoVectors();
        // The two ciphers decrypt to different texts, so a row that holds both of them shows by
        // its result which key was read.
        const QString hello = v["strings"][0][QLatin1String("cipher")].toString();
        const QString empty = v["strings"][1][QLatin1String("cipher")].toString();
        QTest::newRow("camel") << QJsonObject{{"ssn", hello}} << std::optional<QString>("hello");
        QTest::newRow("capitals") << QJsonObject{{"SSN", hello}} << std::optional<QString>("hello");
        QTest::newRow("first letter only") << QJsonObject{{"Ssn", hello}} << std::optional<QString>("hello");
        // Had the capitals won, the other cipher would have been decrypted and the result would
        // not be "hello".
        QTest::newRow("camel before capitals")
            << QJsonObject{{"ssn", hello}, {"SSN", empty}} << std::optional<QString>("hello");
        // A null under the camelCase key counts as not there; taking it as the answer would give
        // no number although SSN holds one.
        QTest::newRow("null camel falls back")
            << QJsonObject{{"ssn", QJsonValue()}, {"SSN", hello}} << std::optional<QString>("hello");
        // The identity has another field, so the part itself exists and can be dereferenced below,
        // while its number is nullopt.
        QTest::newRow("none") << QJsonObject{{"Title", hello}} << std::optional<QString>();
    }
    void identityNumberSpellings()
    {
        QFETCH(QJsonObject, identity);
        QFETCH(std::optional<QString>, expected);
        const Keys keys;
        BatchDecryptor decryptor(keys.enc, keys.mac, {});
        // The spellings are mixed on purpose: id and type in camelCase, Identity in PascalCase.
        // The spelling is settled key by key, not once for the whole record.
        const CipherItemRaw raw = CipherItemRaw::fromJson(
            QJsonObject{{"id", "i"}, {"type", 4}, {"Identity", identity}});
        QCOMPARE(decryptItem(raw, decryptor).identity->ssn, expected);
    }

    void shellsDecryptTheNameAndFirstAddressOnly()
    {
        // The two flags tell whether the record has such a value, without decrypting it. The
        // lambda takes the id first so that each line below reads as one shell.
        const auto check = [](const char *id, const QString &name, const std::optional<QString> &firstUri,
                              bool hasPassword, bool hasUsername) {
            const VaultItemShell shell = shellOf(id);
            QCOMPARE(shell.name, name);
            QCOMPARE(shell.firstUri, firstUri);
            QCOMPARE(shell.hasPassword, hasPassword);
            QCOMPARE(shell.hasUsername, hasUsername);
        };
        check("i-login", "Mail", "https://mail.example", true, true);
        QCOMPARE(shellOf("i-login").tags, QStringList({"work", "mail"}));
        // The encrypted empty password is a non-empty text.
        check("i-pascal", "Pascal", std::nullopt, true, true);
        check("i-card", "Visa", std::nullopt, false, false);
        check("i-org", "Org login", "https://org", true, true);
        // Nothing here decrypts to a name or an address, yet both flags are true, because they
        // rest on the encrypted texts being there.
        check("i-bad", "(unknown)", std::nullopt, true, true);
        // A shell made from the record has to equal one made from the fully decrypted item, so
        // either can stand for the other in a list.
        for (const char *id : {"i-login", "i-card", "i-org"})
            QCOMPARE(shellOf(id), VaultItemShell::fromItem(decrypted(id)));
    }

    // What the list's pass decrypted from the same record is taken, not decrypted again.
    void listedTextsAreTakenAsTheyAre()
    {
        const ListedTexts listed{"Listed name", "https://listed.example"};
        const VaultItem item = decrypted("i-login", &listed);
        QCOMPARE(item.name, listed.name);
        QCOMPARE(item.login->uris, QStringList({"https://listed.example", "ssh://host"}));
        // No listed address means that the first one gave nothing in the list's pass. It is left
        // out and not tried again: of the two addresses, the second alone remains.
        const ListedTexts noAddress{"Listed name", std::nullopt};
        QCOMPARE(decrypted("i-login", &noAddress).login->uris, QStringList({"ssh://host"}));
    }

    void runsOnAWorkerWithExportedKeys()
    {
        auto service = unlockedVectorService(true);
        const std::optional<VaultDecryptKeys> keys = service->exportDecryptKeys();
        const CipherItemRaw raw = CipherItemRaw::fromJson(vectorItem("i-org"));
        ThreadPoolWorkerRunner runner;
        // The job captures the record and the keys by value, so it touches neither the service nor
        // this function's locals while it runs on another thread.
        auto job = [raw, keys = *keys] {
            BatchDecryptor decryptor(keys.vaultEncKey, keys.vaultMacKey, keys.orgKeys);
            return decryptItem(raw, decryptor);
        };
        // Clearing before the job starts proves that it works from its own copy of the keys. The
        // expected item on the next line does not need the service either, as decrypted() takes
        // its keys from the vectors.
        service->clearKeys();
        QCOMPARE(awaitTask(runner.run(std::move(job))), decrypted("i-org"));
    }
};

OLVARIN_TEST_GUILESS(TestCipherItemDecryption)
#include "tst_cipher_item_decryption.moc"
