// Items written by other clients: values under a key of the item's own, password history, stored
// passkeys and URI match rules. The vault and its plaintext come from an independent Python script
// (tests/data/item_keys/make_fixtures.py), which also checks what an edit sends.

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/server_vault.h"
#include "support/await_task.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kDataDir = QStringLiteral(OLVARIN_TEST_DATA_DIR "/item_keys/");

QByteArray readFile(const QString &name)
{
    QFile file(kDataDir + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QList<QJsonObject> expectedItems()
{
    QList<QJsonObject> items;
    for (const QJsonValue &item : QJsonDocument::fromJson(readFile("expected.json")).object()["items"].toArray())
        items.append(item.toObject());
    return items;
}

std::optional<QString> text(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The plaintext of the fixture in the models' form.
VaultItem expectedValues(const QJsonObject &e)
{
    VaultItem item;
    item.name = e["name"].toString();
    item.notes = text(e["notes"]);
    for (const QJsonValue &v : e["fields"].toArray()) {
        const QJsonObject f = v.toObject();
        item.fields.append(
            CustomField{text(f["name"]), text(f["value"]), customFieldTypeFromWire(f["type"].toInt()),
                        f["linkedId"].isDouble() ? std::optional<int>(f["linkedId"].toInt()) : std::nullopt});
    }
    const QJsonObject login = e["login"].toObject();
    if (!login.isEmpty()) {
        LoginDetails d{text(login["username"]), text(login["password"]), text(login["totp"])};
        for (const QJsonValue &uri : login["uris"].toArray())
            d.uris.append(uri.toString());
        item.login = d;
    }
    const auto part = [&e](const char *key, const QStringList &names) {
        QList<std::optional<QString>> values;
        for (const QString &name : names)
            values.append(text(e[key].toObject()[name]));
        return values;
    };
    if (e["card"].isObject()) {
        const auto v = part("card", {"cardholderName", "brand", "number", "expMonth", "expYear", "code"});
        item.card = CardDetails{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    if (e["identity"].isObject()) {
        const auto v = part("identity", {"title", "firstName", "middleName", "lastName", "address1", "address2",
                                         "address3", "city", "state", "postalCode", "country", "company", "email",
                                         "phone", "ssn", "username", "passportNumber", "licenseNumber"});
        item.identity = IdentityDetails{v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],
                                        v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]};
    }
    if (e["sshKey"].isObject()) {
        const auto v = part("sshKey", {"privateKey", "publicKey", "keyFingerprint"});
        item.sshKey = SshKeyDetails{v[0], v[1], v[2]};
    }
    for (const QJsonValue &v : e["attachments"].toArray()) {
        const QJsonObject a = v.toObject();
        item.attachments.append(AttachmentItem{a["id"].toString(), a["fileName"].toString(), a["size"].toInteger(),
                                               a["sizeName"].toString(),
                                               QByteArray::fromBase64(a["keyBytes"].toString().toLatin1())});
    }
    return item;
}

// Compares the decrypted values, the parts only where the fixture has them.
void compareValues(const VaultItem &got, const QJsonObject &e)
{
    const VaultItem want = expectedValues(e);
    const QByteArray id = e["id"].toString().toUtf8();
    QVERIFY2(got.name == want.name, id);
    QVERIFY2(got.notes == want.notes, id);
    QVERIFY2(got.fields == want.fields, id);
    QVERIFY2(got.login == want.login, id);
    QVERIFY2(got.card == want.card, id);
    QVERIFY2(got.identity == want.identity, id);
    QVERIFY2(got.sshKey == want.sshKey, id);
    QVERIFY2(got.attachments == want.attachments, id);
}

std::optional<QString> shown(const std::optional<QString> &value)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// What the item editor makes of an item it was given when the user changes one value: every
// text it shows trimmed and absent when empty (the password as entered), then the one edit.
VaultItem editedAsTheEditorSavesIt(VaultItem item, const QJsonObject &edit)
{
    item.name = item.name.trimmed();
    item.notes = shown(item.notes);
    if (item.login) {
        LoginDetails &l = *item.login;
        l.username = shown(l.username);
        l.password = l.password && l.password->isEmpty() ? std::nullopt : l.password;
        l.totp = shown(l.totp);
    }
    if (item.card) {
        CardDetails &c = *item.card;
        for (std::optional<QString> *v : {&c.cardholderName, &c.brand, &c.number, &c.expMonth, &c.expYear, &c.code})
            *v = shown(*v);
    }
    if (item.identity) {
        // address3, ssn, passportNumber and licenseNumber are not in the form and stay as they are.
        IdentityDetails &d = *item.identity;
        for (std::optional<QString> *v :
             {&d.title, &d.firstName, &d.middleName, &d.lastName, &d.company, &d.email, &d.phone, &d.address1,
              &d.address2, &d.city, &d.state, &d.postalCode, &d.country, &d.username})
            *v = shown(*v);
    }
    if (item.sshKey) {
        SshKeyDetails &k = *item.sshKey;
        for (std::optional<QString> *v : {&k.privateKey, &k.publicKey, &k.keyFingerprint})
            *v = shown(*v);
    }
    const QString part = edit["part"].toString();
    const QString field = edit["field"].toString();
    const QString value = edit["value"].toString();
    if (field == "notes")
        item.notes = value;
    else if (part == "login" && field == "password")
        item.login->password = value;
    else if (part == "card" && field == "code")
        item.card->code = value;
    else if (part == "identity" && field == "phone")
        item.identity->phone = value;
    else if (part == "sshKey" && field == "keyFingerprint")
        item.sshKey->keyFingerprint = value;
    else
        qFatal("unknown edit %s.%s", qPrintable(part), qPrintable(field));
    return item;
}

// The Python script's findings about the records sent; absent when it cannot run.
std::optional<QJsonArray> checkWithPython(const QList<TestHttpRequest> &puts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return std::nullopt;
    QJsonArray records;
    for (const TestHttpRequest &put : puts)
        records.append(QJsonObject{{"id", put.path.section('/', -1)}, {"body", QString::fromUtf8(put.body)}});
    QTemporaryDir dir;
    QFile file(dir.filePath("sent.json"));
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(QJsonDocument(QJsonObject{{"records", records}}).toJson());
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {kDataDir + "make_fixtures.py", "check", file.fileName()});
    python.waitForFinished(60000);
    if (python.exitCode() == 3)
        return std::nullopt;
    if (python.exitCode() != 0)
        qWarning("%s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object()["errors"].toArray();
}

} // namespace

class TestServerVaultItemKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;

    void newServerVault() { m_vault = m_env.newServerVault(); }

    // Edits one value of every fixture item and saves it.
    void editEveryItem()
    {
        for (const QJsonObject &e : expectedItems()) {
            const std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(e["id"].toString()));
            QVERIFY(item);
            await(m_vault->writer().saveItem(editedAsTheEditorSavesIt(*item, e["edit"].toObject())));
        }
    }

    void expectFaithfulRecords()
    {
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/");
        QCOMPARE(puts.size(), expectedItems().size());
        const std::optional<QJsonArray> errors = checkWithPython(puts);
        if (!errors)
            QSKIP("python3 with cryptography is not available for the independent check");
        QCOMPARE(*errors, QJsonArray());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                            + QTest::currentTestFunction() + QTest::currentDataTag())));
        m_env.server->setSyncAnswer(readFile("sync_item_keys.json"));
        newServerVault();
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // Names for the list, full items opened one by one on the UI thread, and full items decrypted
    // in the background on workers: all read the values under each item's own key.
    void everyValueDecryptsOnEveryPath_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("single items") << false;
        QTest::newRow("background batch") << true;
    }
    void everyValueDecryptsOnEveryPath()
    {
        QFETCH(bool, background);
        const SyncResult synced = await(m_vault->serverSync().sync());
        const QList<QJsonObject> expected = expectedItems();
        QCOMPARE(synced.shells.size(), expected.size());
        QHash<QString, VaultItem> items;
        if (background) {
            QStringList ids;
            for (const VaultItemShell &shell : synced.shells)
                ids.append(shell.id);
            await(m_vault->decryptor().backgroundDecryptBatch(
                ids, [&items](const QString &id, const std::shared_ptr<const VaultItem> &item) {
                    items.insert(id, *item);
                }));
        } else {
            for (const QJsonObject &e : expected)
                items.insert(e["id"].toString(),
                             await(m_vault->decryptor().decryptFull(e["id"].toString())).value_or(VaultItem{}));
        }
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QJsonObject &e = expected.at(i);
            const VaultItemShell &shell = synced.shells.at(i);
            QCOMPARE(shell.id, e["id"].toString());
            QCOMPARE(shell.name, e["name"].toString());
            const QJsonArray uris = e["login"].toObject()["uris"].toArray();
            QCOMPARE(shell.firstUri, uris.isEmpty() ? std::nullopt : std::optional<QString>(uris.first().toString()));
            QVERIFY(items.contains(e["id"].toString()));
            compareValues(items.value(e["id"].toString()), e);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // An item whose own key does not decrypt shows as unreadable instead of as garbage or a failure.
    void unreadableItemKeyHidesTheValues()
    {
        QJsonObject answer = QJsonDocument::fromJson(readFile("sync_item_keys.json")).object();
        QJsonArray ciphers = answer["ciphers"].toArray();
        QJsonObject first = ciphers.first().toObject();
        // Decrypts under the user key, but not to 64 bytes.
        first["key"] = answer["profile"].toObject()["privateKey"];
        ciphers[0] = first;
        answer["ciphers"] = ciphers;
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson());
        const SyncResult synced = await(m_vault->serverSync().sync());
        QCOMPARE(synced.shells.first().name, QStringLiteral("(unknown)"));
        const std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(first["id"].toString()));
        QVERIFY(item);
        QCOMPARE(item->name, QStringLiteral("(unknown)"));
        QCOMPARE(item->login->password, std::nullopt);
        QStringList ids{first["id"].toString()};
        std::optional<VaultItem> background;
        newServerVault();
        await(m_vault->serverSync().sync());
        await(m_vault->decryptor().backgroundDecryptBatch(
            ids, [&background](const QString &, const std::shared_ptr<const VaultItem> &i) { background = *i; }));
        QVERIFY(background);
        QCOMPARE(background->name, QStringLiteral("(unknown)"));
        QCOMPARE(background->login->password, std::nullopt);
        // Saving it would write values no other client could read under the item's key.
        QString failure;
        try {
            await(m_vault->writer().saveItem(*item));
        } catch (const CodedException &e) {
            failure = e.code();
        }
        QCOMPARE(failure, QStringLiteral("item_key_missing"));
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/"), 0);
    }

    // Editing one value sends back everything else as the server holds it, checked by the script.
    void editSendsBackWhatItDidNotChange()
    {
        await(m_vault->serverSync().sync());
        m_env.server->clearRequests();
        editEveryItem();
        expectFaithfulRecords();
    }

    // The same edits made offline are queued and reach the server unchanged once it is back.
    void offlineEditSendsTheSameRecord()
    {
        await(m_vault->serverSync().sync());
        m_env.server->goDown();
        QTest::qWait(150);
        newServerVault();
        QVERIFY(await(m_vault->serverSync().sync()).isOffline);
        editEveryItem();
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), int(expectedItems().size()));

        QVERIFY(m_env.server->restart());
        m_env.server->clearRequests();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        expectFaithfulRecords();
    }

    // An attachment added to such an item has its key and name under the item's key, so that the
    // item's next reading finds them.
    void attachmentOfAnItemWithItsOwnKey()
    {
        await(m_vault->serverSync().sync());
        const QJsonObject e = expectedItems().first();
        const QString id = e["id"].toString();
        await(m_vault->writer().uploadAttachment(id, "file body", "added.txt"));
        const FakeAttachment sent = m_env.server->attachments().begin().value();
        const std::optional<SecureBytes> itemKey = SecureBytes::fromByteArray(
            QByteArray::fromBase64(e["itemKey"].toString().toLatin1()));
        QCOMPARE(await(m_env.crypto->decryptWithItemKey(sent.fileName, itemKey)), std::optional<QString>("added.txt"));
        const std::optional<QByteArray> fileKey = await(m_env.crypto->decryptBytesWithItemKey(sent.key, itemKey));
        QVERIFY(fileKey);
        QCOMPARE(await(m_env.crypto->decryptFileBytes(sent.data, *fileKey)), QByteArray("file body"));
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultItemKeys)
#include "tst_server_vault_item_keys.moc"
