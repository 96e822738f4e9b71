#include "core/crypto/crypto_primitives.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/network/http_exception.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/vault/domain/sync_notice.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_keychain.h"
#include "support/sent_records_check.h"
#include "support/test_http_server.h"
#include "support/server_vault_env.h"
#include "support/sqlite_tool.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QJsonObject keys()
{
    return ServerVaultEnv::fixtureObject("keys.json");
}

const QString kOrg = QStringLiteral("09d03b18-60ab-406b-94c6-a922fac1fb86");
const QString kCollection = QStringLiteral("4b8a217a-4af0-41d6-b1ad-8d8b3f85a1a8");
const QString kFolder = QStringLiteral("2853226c-7e51-4992-970e-16e7808ee45a");
const QString kActiveItem = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7"); // in kFolder
const QString kTrashedItem = QStringLiteral("d011e8ff-7ab1-4747-bcb7-b53a41cfd223");
const QString kOrgItem = QStringLiteral("bb951316-4648-43b9-bef9-cafce68c2f8c"); // in kCollection
const QString kLogin = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712");   // personal login
const QStringList kThree{QStringLiteral("8762c344-92b9-4a52-ae6c-8c784a5abad2"), kActiveItem,
                         QStringLiteral("2a33f55a-a026-413f-8ffb-3c422c721474")};

// The body with every cipher string replaced by "ENC": what is left is plain, in its order.
QByteArray skeleton(const QByteArray &body)
{
    static const QRegularExpression cipher(
        QStringLiteral("\"2\\.[A-Za-z0-9+/=]+\\|[A-Za-z0-9+/=]+\\|[A-Za-z0-9+/=]+\""));
    return QString::fromUtf8(body).replace(cipher, QStringLiteral("\"ENC\"")).toUtf8();
}

QString writeFailureOf(QCoro::Task<void> &&task)
{
    try {
        await(std::move(task));
    } catch (const CodedException &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

// The revision date an answer lists an item with.
QString revisionIn(const QByteArray &answer, const QString &id)
{
    const QJsonObject root = QJsonDocument::fromJson(answer).object();
    for (const QString &list : {QStringLiteral("ciphers"), QStringLiteral("Ciphers")}) {
        for (const QJsonValue &v : root.value(list).toArray()) {
            const QJsonObject o = v.toObject();
            if ((o.contains("id") ? o.value("id") : o.value("Id")).toString() == id)
                return (o.contains("revisionDate") ? o.value("revisionDate") : o.value("RevisionDate")).toString();
        }
    }
    return {};
}

bool lists(const SyncResult &result, const QString &id)
{
    return std::any_of(result.shells.cbegin(), result.shells.cend(),
                       [&](const VaultItemShell &s) { return s.id == id; });
}

// JSON text written with single quotes, for readable tables.
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

VaultItem baseItem(CipherType type, const QString &name)
{
    VaultItem item;
    item.id = kActiveItem;
    item.type = type;
    item.name = name;
    return item;
}

} // namespace

class TestServerVaultWrites : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;

    void newServerVault() { m_vault = m_env.newServerVault(); }

    // The user's and the organisation's keys, for the Python side.
    QJsonObject keyInput() const
    {
        const QJsonObject k = keys();
        return {{"userKey", k["userKey"]}, {"orgKeys", QJsonObject{{k["orgId"].toString(), k["orgKey"]}}}};
    }

    // Takes the server down and waits until its port is closed.
    void serverDown()
    {
        m_env.server->goDown();
        QTest::qWait(150);
    }

    // What an offline start shows: a new server vault reading the cached answer.
    SyncResult offlineStart()
    {
        serverDown();
        newServerVault();
        const SyncResult result = await(m_vault->serverSync().sync());
        if (!result.isOffline)
            qFatal("expected an offline start");
        return result;
    }

    QCoro::Task<void> run(QString op)
    {
        if (op == "softDelete")
            return m_vault->writer().softDeleteItem(kActiveItem);
        if (op == "restore")
            return m_vault->writer().restoreItem(kTrashedItem);
        if (op == "permanentDelete")
            return m_vault->writer().permanentDeleteItem(kActiveItem);
        if (op == "bulkSoftDelete")
            return m_vault->writer().bulkSoftDelete(kThree);
        if (op == "bulkPermanentDelete")
            return m_vault->writer().bulkPermanentDelete(kThree);
        if (op == "createFolder")
            return discard(m_vault->writer().createFolder(QStringLiteral("Travel ✈")));
        if (op == "renameFolder")
            return m_vault->writer().renameFolder(kFolder, QStringLiteral("Travel ✈"));
        if (op == "deleteFolder")
            return m_vault->writer().deleteFolder(kFolder);
        if (op == "deleteCollection")
            return m_vault->writer().deleteCollection(kOrg, kCollection);
        if (op == "deleteAttachment")
            return m_vault->writer().deleteAttachment(QStringLiteral("att-x"), kActiveItem);
        if (op == "createItem")
            return discard(m_vault->writer().createItem(baseItem(CipherType::SecureNote, "n")));
        if (op == "saveItem")
            return m_vault->writer().saveItem(baseItem(CipherType::SecureNote, "n"));
        if (op == "uploadAttachment")
            return m_vault->writer().uploadAttachment(kActiveItem, "data", "a.txt");
        if (op == "downloadAttachment") {
            const AttachmentItem attachment{"att-x", "a.txt", 4, "4 B", QByteArray(64, 'k')};
            return discard(m_vault->writer().downloadAndDecryptAttachment(attachment, kActiveItem));
        }
        qFatal("unknown operation %s", qPrintable(op));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                            + QTest::currentTestFunction() + QTest::currentDataTag())));
        newServerVault();
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // The item record: its exact bytes with the cipher strings masked, and every value decrypted
    // by an independent implementation, against the item's plain values in the same key order.
    void itemRecordIsSentExactly_data()
    {
        QTest::addColumn<VaultItem>("item");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QByteArray>("masked");
        QTest::addColumn<QByteArray>("plain");

        VaultItem login = baseItem(CipherType::Login, "Bank");
        login.folderId = "f1";
        login.favorite = true;
        login.reprompt = 1;
        login.tags = {"money", "work"};
        login.login = LoginDetails{"ann",
                                   "pw",
                                   std::nullopt,
                                   {"https://a.example/x", "ssh://b"},
                                   QDateTime(QDate(2025, 1, 31), QTime(1, 30), QTimeZone(3600))};
        QTest::newRow("login, two URIs, no TOTP, expiry in another zone")
            << login << false
            << QByteArray(json(
                   "{'type':1,'name':'ENC','notes':null,'folderId':'f1','organizationId':null,'collectionIds':[],'favorite':true,'reprompt':1,'fields':[],'tags':['money','work'],'login':{'username':'ENC','password':'ENC','totp':null,'uris':[{'uri':'ENC','match':null},{'uri':'ENC','match':null}],'passwordExpiresAt':'2025-01-31T00:30:00.000Z'}}"))
            << QByteArray(json(
                   "{'type':1,'name':'Bank','notes':null,'folderId':'f1','organizationId':null,'collectionIds':[],'favorite':true,'reprompt':1,'fields':[],'tags':['money','work'],'login':{'username':'ann','password':'pw','totp':null,'uris':[{'uri':'https://a.example/x','match':null},{'uri':'ssh://b','match':null}],'passwordExpiresAt':'2025-01-31T00:30:00.000Z'}}"));

        VaultItem note = baseItem(CipherType::SecureNote, "");
        note.notes = "línea 1\nzwei \"drei\"";
        QTest::newRow("secure note with an empty name, created")
            << note << true
            << QByteArray(json(
                   "{'type':2,'name':'ENC','notes':'ENC','folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'secureNote':{'type':0}}"))
            << QByteArray(json(
                   "{'type':2,'name':'','notes':'línea 1\\nzwei \\'drei\\'','folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'secureNote':{'type':0}}"));

        QTest::newRow("card without details")
            << baseItem(CipherType::Card, "Visa") << false
            << QByteArray(json(
                   "{'type':3,'name':'ENC','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'card':{'cardholderName':null,'brand':null,'number':null,'expMonth':null,'expYear':null,'code':null}}"))
            << QByteArray(json(
                   "{'type':3,'name':'Visa','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'card':{'cardholderName':null,'brand':null,'number':null,'expMonth':null,'expYear':null,'code':null}}"));

        VaultItem fields = baseItem(CipherType::Login, "Fields");
        fields.fields = {CustomField{"PIN", "1234", CustomFieldType::Text},
                         CustomField{"Secret", "", CustomFieldType::Hidden},
                         CustomField{"Flag", std::nullopt, CustomFieldType::Boolean},
                         CustomField{"Link", "100", CustomFieldType::Linked, 100},
                         CustomField{std::nullopt, "v", CustomFieldType::Text}};
        QTest::newRow("custom fields, login without its login part, created")
            << fields << true
            << QByteArray(json(
                   "{'type':1,'name':'ENC','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[{'name':'ENC','value':'ENC','type':0,'linkedId':null},{'name':'ENC','value':'ENC','type':1,'linkedId':null},{'name':'ENC','value':null,'type':2,'linkedId':null},{'name':'ENC','value':'100','type':3,'linkedId':100},{'name':null,'value':'ENC','type':0,'linkedId':null}],'tags':[],'login':{'username':null,'password':null,'totp':null,'uris':[],'passwordExpiresAt':null}}"))
            << QByteArray(json(
                   "{'type':1,'name':'Fields','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[{'name':'PIN','value':'1234','type':0,'linkedId':null},{'name':'Secret','value':'','type':1,'linkedId':null},{'name':'Flag','value':null,'type':2,'linkedId':null},{'name':'Link','value':'100','type':3,'linkedId':100},{'name':null,'value':'v','type':0,'linkedId':null}],'tags':[],'login':{'username':null,'password':null,'totp':null,'uris':[],'passwordExpiresAt':null}}"));

        VaultItem identity = baseItem(CipherType::Identity, "Ada");
        identity.id = kOrgItem;
        identity.organizationId = kOrg;
        identity.collectionIds = {kCollection};
        identity.identity = IdentityDetails{"Dr", "Ada"};
        identity.identity->ssn = "";
        QTest::newRow("organisation identity")
            << identity << false
            << QByteArray(
                   json("{'type':4,'name':'ENC','notes':null,'folderId':null,'organizationId':'") + kOrg.toLatin1()
                   + json("','collectionIds':['") + kCollection.toLatin1()
                   + json(
                       "'],'favorite':false,'reprompt':0,'fields':[],'tags':[],'identity':{'title':'ENC','firstName':'ENC','middleName':null,'lastName':null,'address1':null,'address2':null,'address3':null,'city':null,'state':null,'postalCode':null,'country':null,'company':null,'email':null,'phone':null,'ssn':'ENC','username':null,'passportNumber':null,'licenseNumber':null}}"))
            << QByteArray(
                   json("{'type':4,'name':'Ada','notes':null,'folderId':null,'organizationId':'") + kOrg.toLatin1()
                   + json("','collectionIds':['") + kCollection.toLatin1()
                   + json(
                       "'],'favorite':false,'reprompt':0,'fields':[],'tags':[],'identity':{'title':'Dr','firstName':'Ada','middleName':null,'lastName':null,'address1':null,'address2':null,'address3':null,'city':null,'state':null,'postalCode':null,'country':null,'company':null,'email':null,'phone':null,'ssn':'','username':null,'passportNumber':null,'licenseNumber':null}}"));

        VaultItem ssh = baseItem(CipherType::SshKey, "Server");
        ssh.sshKey = SshKeyDetails{"-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n", "ssh-ed25519 AAAA", std::nullopt};
        QTest::newRow("SSH key")
            << ssh << false
            << QByteArray(json(
                   "{'type':5,'name':'ENC','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'sshKey':{'privateKey':'ENC','publicKey':'ENC','keyFingerprint':null}}"))
            << QByteArray(json(
                   "{'type':5,'name':'Server','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'sshKey':{'privateKey':'-----BEGIN OPENSSH PRIVATE KEY-----\\nabc\\n','publicKey':'ssh-ed25519 AAAA','keyFingerprint':null}}"));
    }
    void itemRecordIsSentExactly()
    {
        QFETCH(VaultItem, item);
        QFETCH(bool, create);
        QFETCH(QByteArray, masked);
        QFETCH(QByteArray, plain);
        await(m_vault->serverSync().sync());
        m_env.server->clearRequests();

        if (create) {
            VaultItem fresh = item;
            fresh.id.clear();
            const VaultItem created = await(m_vault->writer().createItem(fresh));
            // What the server stored comes back decrypted under its new id.
            QVERIFY(created.id.startsWith("cipher-"));
            QCOMPARE(created.revisionDate, QDateTime::fromString("2024-09-01T00:00:00.000Z", Qt::ISODateWithMs));
            // The server's answer carries the type's detail part, empty when the item had none.
            if (fresh.type == CipherType::Login && !fresh.login)
                fresh.login = LoginDetails{};
            fresh.id = created.id;
            fresh.revisionDate = created.revisionDate;
            QCOMPARE(created, fresh);
        } else {
            await(m_vault->writer().saveItem(item));
            // An update ends with the revision of the item the client last saw.
            const QByteArray seen = ",\"lastKnownRevisionDate\":\""
                                    + revisionIn(ServerVaultEnv::fixture("sync_camel.json"), item.id).toLatin1()
                                    + "\"}";
            QVERIFY(seen.size() > 30);
            masked.chop(1);
            masked += seen;
            plain.chop(1);
            plain += seen;
        }

        QCOMPARE(m_env.server->requests().size(), 1);
        const TestHttpRequest sent = m_env.server->requests().first();
        QCOMPARE(sent.method, create ? QByteArray("POST") : QByteArray("PUT"));
        QCOMPARE(sent.path, create ? QStringLiteral("/api/ciphers") : "/api/ciphers/" + item.id);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        QCOMPARE(skeleton(sent.body), masked);

        QJsonObject input = keyInput();
        input.insert("records", QJsonArray{QString::fromUtf8(sent.body)});
        const std::optional<QJsonObject> decrypted = decryptWithPython(input);
        if (!decrypted)
            QSKIP("python3 with cryptography is not available for the independent check");
        QCOMPARE(decrypted->value("keyOrderErrors").toArray(), QJsonArray());
        QCOMPARE(decrypted->value("records").toArray().first().toString(), QString::fromUtf8(plain));
    }

    void organisationItemWithoutItsKeyIsNotSent()
    {
        await(m_vault->serverSync().sync());
        m_env.server->clearRequests();
        VaultItem item = baseItem(CipherType::SecureNote, "x");
        item.organizationId = keys()["missingOrgId"].toString();
        QCOMPARE(writeFailureOf(m_vault->writer().saveItem(item)), QStringLiteral("org_key_missing"));
        QCOMPARE(writeFailureOf(discard(m_vault->writer().createItem(item))), QStringLiteral("org_key_missing"));
        QVERIFY(m_env.server->requests().isEmpty());
    }

    // The routes other than the item record: method, path, headers and body.
    void routesSendTheirRequests_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("masked");
        const QByteArray ids = json("{'Ids':['") + kThree.join("\",\"").toLatin1() + json("']}");
        QTest::newRow("softDelete") << "softDelete" << QByteArray("PUT") << "/api/ciphers/" + kActiveItem + "/delete"
                                    << QByteArray();
        QTest::newRow("restore") << "restore" << QByteArray("PUT") << "/api/ciphers/" + kTrashedItem + "/restore"
                                 << QByteArray();
        QTest::newRow("permanentDelete") << "permanentDelete" << QByteArray("DELETE") << "/api/ciphers/" + kActiveItem
                                         << QByteArray();
        QTest::newRow("bulkSoftDelete") << "bulkSoftDelete" << QByteArray("PUT") << "/api/ciphers/delete" << ids;
        QTest::newRow("bulkPermanentDelete") << "bulkPermanentDelete" << QByteArray("DELETE") << "/api/ciphers" << ids;
        QTest::newRow("createFolder") << "createFolder" << QByteArray("POST") << "/api/folders"
                                      << QByteArray(json("{'name':'ENC'}"));
        QTest::newRow("renameFolder") << "renameFolder" << QByteArray("PUT") << "/api/folders/" + kFolder
                                      << QByteArray(json("{'name':'ENC'}"));
        QTest::newRow("deleteFolder") << "deleteFolder" << QByteArray("DELETE") << "/api/folders/" + kFolder
                                      << QByteArray();
        QTest::newRow("deleteCollection")
            << "deleteCollection" << QByteArray("DELETE")
            << "/api/organizations/" + kOrg + "/collections/" + kCollection << QByteArray();
        QTest::newRow("deleteAttachment") << "deleteAttachment" << QByteArray("DELETE")
                                          << "/api/ciphers/" + kActiveItem + "/attachment/att-x" << QByteArray();
    }
    void routesSendTheirRequests()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, masked);
        await(m_vault->serverSync().sync());
        m_env.server->addAttachment("att-x", {kActiveItem, "k", "n", "d"});
        m_env.server->clearRequests();

        await(run(op));

        QCOMPARE(m_env.server->requests().size(), 1);
        const TestHttpRequest sent = m_env.server->requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(skeleton(sent.body), masked);
        if (masked.contains("ENC")) {
            // A folder name leaves encrypted under the user key.
            const QString name = QJsonDocument::fromJson(sent.body).object().value("name").toString();
            QCOMPARE(await(m_env.crypto->decryptString(name)), std::optional<QString>("Travel ✈"));
        }
    }

    void everyRouteNeedsAToken_data()
    {
        QTest::addColumn<QString>("op");
        for (const char *op : {"createItem", "saveItem", "softDelete", "restore", "permanentDelete", "bulkSoftDelete",
                               "bulkPermanentDelete", "createFolder", "renameFolder", "deleteFolder",
                               "deleteCollection", "uploadAttachment", "downloadAttachment", "deleteAttachment"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void everyRouteNeedsAToken()
    {
        QFETCH(QString, op);
        await(m_vault->serverSync().sync());
        await(m_env.storage->deleteTokens());
        m_env.server->clearRequests();
        QCOMPARE(writeFailureOf(run(op)), QStringLiteral("not_authenticated"));
        QVERIFY(m_env.server->requests().isEmpty());
    }

    void createdFolderCarriesTheServersId()
    {
        await(m_vault->serverSync().sync());
        const VaultFolder folder = await(m_vault->writer().createFolder("Travel"));
        QVERIFY(folder.id.startsWith("folder-"));
        QCOMPARE(folder.name, QStringLiteral("Travel"));
        QCOMPARE(await(m_env.crypto->decryptString(m_env.server->folders().value(folder.id))),
                 std::optional<QString>("Travel"));
    }

    // An update that cannot reach the server is kept and sent, as it was made, by the next sync.
    void unreachableUpdateIsQueuedAndFlushedByTheNextSync()
    {
        await(m_vault->serverSync().sync());
        serverDown();
        VaultItem item = baseItem(CipherType::Login, "Offline edit");
        item.login = LoginDetails{"bob", "new-pw"};
        await(m_vault->writer().saveItem(item));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);

        QVERIFY(m_env.server->restart());
        m_env.server->clearRequests();
        const SyncResult result = await(m_vault->serverSync().sync());
        QVERIFY(!result.isOffline);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QCOMPARE(m_env.server->requests().size(), 2);
        const TestHttpRequest flushed = m_env.server->requests().first();
        QCOMPARE(flushed.method, QByteArray("PUT"));
        QCOMPARE(flushed.path, "/api/ciphers/" + kActiveItem);
        QCOMPARE(flushed.header("authorization"), QByteArray("Bearer access-0"));
        QCOMPARE(
            skeleton(flushed.body),
            QByteArray(json(
                "{'type':1,'name':'ENC','notes':null,'folderId':null,'organizationId':null,'collectionIds':[],'favorite':false,'reprompt':0,'fields':[],'tags':[],'login':{'username':'ENC','password':'ENC','totp':null,'uris':[],'passwordExpiresAt':null},'lastKnownRevisionDate':'2024-06-02T12:01:00.001Z'}")));
        const QJsonObject login = flushed.json().object().value("login").toObject();
        QCOMPARE(await(m_env.crypto->decryptString(login.value("password").toString())),
                 std::optional<QString>("new-pw"));
        QCOMPARE(m_env.server->requests().at(1).path, QStringLiteral("/api/sync"));
    }

    // An update that reached the server but whose answer never came may or may not be stored:
    // it is kept in the queue, and the next sync compares it with the server's item; not stored,
    // it is sent again, to the same address; the other address hears nothing of it.
    void anUpdateWhoseAnswerNeverCameIsQueuedNotSentElsewhere()
    {
        await(m_vault->serverSync().sync());
        TestHttpServer external;
        QVERIFY(external.listen());
        const ServerConfig config(m_env.server->baseUrl(), external.baseUrl(), 3, 1);
        auto vault = std::make_unique<ServerVault>([config] { return config; }, *m_env.storage, *m_env.crypto,
                                                   *m_env.cache, *m_env.workers, *m_env.workers, *m_env.clock);
        bool answering = false;
        m_env.server->addRoute("PUT", "/api/ciphers/" + kActiveItem, [&answering](const TestHttpRequest &) {
            TestHttpResponse answer = TestHttpResponse::json(200, "{\"id\":\"" + kActiveItem.toLatin1() + "\"}");
            answer.stall = !answering;
            return answer;
        });
        m_env.server->clearRequests();
        await(vault->writer().saveItem(baseItem(CipherType::SecureNote, "Sent once, answered never")));
        QCOMPARE(m_env.server->requests().size(), 1);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        QVERIFY(external.requests().isEmpty());

        answering = true;
        m_env.server->clearRequests();
        await(vault->serverSync().sync());
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/" + kActiveItem), 1);
        QVERIFY(external.requests().isEmpty());
    }

    // A save is in the offline copy at once, accepted or queued: after an offline start, or a
    // lock and an unlock without the server, the item shows what was last saved, and an edit of
    // another field then sends that on, not the value from before.
    void offlineCopyShowsTheLastSave_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("restart");
        for (const char *answer : {"sync_camel.json", "sync_pascal.json"}) {
            for (const bool queued : {false, true}) {
                for (const bool restart : {true, false})
                    QTest::addRow("%s, %s, %s", answer, queued ? "queued" : "accepted",
                                  restart ? "offline start" : "lock and unlock")
                        << QString::fromLatin1(answer) << queued << restart;
            }
        }
    }
    void offlineCopyShowsTheLastSave()
    {
        QFETCH(QString, answer);
        QFETCH(bool, queued);
        QFETCH(bool, restart);
        m_env.server->setSyncAnswer(ServerVaultEnv::fixture(answer));
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item && item->login);
        const QString newPassword = QStringLiteral("N3w-pa55word-after-breach");
        QVERIFY(item->login->password != newPassword);
        item->login->password = newPassword;
        if (queued)
            serverDown();
        await(m_vault->writer().saveItem(*item));

        serverDown();
        if (restart) {
            newServerVault();
        } else {
            // Locked, then unlocked with the master password while the server is away.
            m_vault->decryptor().clearDecrypted();
            m_env.crypto->clearKeys();
            m_env.crypto->setMasterKey(
                SecureBytes::fromByteArray(QByteArray::fromBase64(keys()["masterKey"].toString().toLatin1())));
        }
        QVERIFY(await(m_vault->serverSync().sync()).isOffline);
        std::optional<VaultItem> shown = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(shown && shown->login);
        QCOMPARE(shown->login->password, std::optional(newPassword));

        shown->login->username = QStringLiteral("renamed offline");
        await(m_vault->writer().saveItem(*shown));
        QVERIFY(m_env.server->restart());
        m_env.server->clearRequests();
        await(m_vault->serverSync().sync());
        // The later record replaced the earlier queued one: one update, and not refused.
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/"), 1);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        const QJsonObject login = m_env.server->storedCiphers().value(kLogin).value("login").toObject();
        QCOMPARE(await(m_env.crypto->decryptString(login.value("password").toString())), std::optional(newPassword));
        QCOMPARE(await(m_env.crypto->decryptString(login.value("username").toString())),
                 std::optional<QString>("renamed offline"));
    }

    // An item created online is in the offline copy at once; the next sync that reaches the
    // server replaces the copy with what the server lists.
    void itemCreatedOnlineIsInTheOfflineCopy()
    {
        await(m_vault->serverSync().sync());
        VaultItem fresh = baseItem(CipherType::Login, "Created online");
        fresh.id.clear();
        fresh.login = LoginDetails{"ann", "pw"};
        const VaultItem created = await(m_vault->writer().createItem(fresh));

        QVERIFY(lists(offlineStart(), created.id));
        const std::optional<VaultItem> shown = await(m_vault->decryptor().decryptFull(created.id));
        QVERIFY(shown && shown->login);
        QCOMPARE(shown->name, QStringLiteral("Created online"));
        QCOMPARE(shown->login->password, std::optional<QString>("pw"));

        QVERIFY(m_env.server->restart());
        const SyncResult online = await(m_vault->serverSync().sync());
        QVERIFY(!online.isOffline);
        QVERIFY(!lists(online, created.id));
    }

    // An update names the revision the client last saw: the one listed, then the one of its own
    // last accepted save, so that saves in a row are not refused; a change made meanwhile on
    // another device refuses the update and keeps what that device saved.
    void updatesNameTheRevisionLastSeen()
    {
        await(m_vault->serverSync().sync());
        const QString listed = revisionIn(ServerVaultEnv::fixture("sync_camel.json"), kLogin);
        m_env.server->setRevisionDate(kLogin, listed);
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        m_env.server->clearRequests();
        item->name = QStringLiteral("first");
        await(m_vault->writer().saveItem(*item));
        item->name = QStringLiteral("second");
        await(m_vault->writer().saveItem(*item));
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/" + kLogin);
        QCOMPARE(puts.size(), 2);
        QCOMPARE(puts[0].json().object().value("lastKnownRevisionDate").toString(), listed);
        QCOMPARE(puts[1].json().object().value("lastKnownRevisionDate").toString(),
                 QStringLiteral("2024-09-01T00:00:01.000Z"));

        m_env.server->setRevisionDate(kLogin, QStringLiteral("2024-10-01T00:00:00.000Z"));
        item->name = QStringLiteral("third");
        QVERIFY(writeFailureOf(m_vault->writer().saveItem(*item)).startsWith("HTTP 400"));
        const QString stored = m_env.server->storedCiphers().value(kLogin).value("name").toString();
        QCOMPARE(await(m_env.crypto->decryptString(stored)), std::optional<QString>("second"));
    }

    // A create whose connection breaks after the server stored the item reaches the server once
    // and counts as saved. The next sync finds it in the server's list; when the server does not
    // list it, it is kept for the user, who may create it after all.
    void aCreateWhoseAnswerIsLostIsSentOnce_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed by the next sync") << true;
        QTest::newRow("not listed") << false;
    }
    void aCreateWhoseAnswerIsLostIsSentOnce()
    {
        QFETCH(bool, listed);
        await(m_vault->serverSync().sync());
        m_env.server->dropAnswerOf("POST", "/api/ciphers");
        m_env.server->clearRequests();
        VaultItem fresh = baseItem(CipherType::SecureNote, "Saved once");
        fresh.id.clear();
        const VaultItem kept = await(m_vault->writer().createItem(fresh));
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 1);
        QCOMPARE(kept.name, QStringLiteral("Saved once"));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        QVERIFY(lists(offlineStart(), kept.id));
        QVERIFY(m_env.server->restart());

        QCOMPARE(m_env.server->storedCiphers().size(), 1);
        const QString storedId = m_env.server->storedCiphers().keys().first();
        if (listed) {
            QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
            QJsonArray ciphers = answer.value("ciphers").toArray();
            QJsonObject cipher = m_env.server->storedCiphers().value(storedId);
            cipher.insert("id", storedId);
            cipher.insert("revisionDate", "2024-09-01T00:00:00.000Z");
            ciphers.append(cipher);
            answer.insert("ciphers", ciphers);
            m_env.server->setSyncAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        }
        const SyncResult synced = await(m_vault->serverSync().sync());
        QVERIFY(!synced.isOffline);
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 1);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(!lists(synced, kept.id));
        QCOMPARE(lists(synced, storedId), listed);
        const QList<RefusedWrite> refused = await(m_vault->serverSync().refusedWrites());
        if (listed) {
            QVERIFY(refused.isEmpty());
            return;
        }
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].reason, RefusedWrite::Reason::NotSaved);
        QCOMPARE(refused[0].itemName, QStringLiteral("Saved once"));
        await(m_vault->serverSync().keepRefusedAsNew(refused[0].id));
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 2);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
    }

    // An offline edit that the server refuses as the queue is delivered is kept, not sent
    // again, and reported with its item and reason; the server's item stays as it was. The user
    // keeps it as a new item or drops it.
    void refusedQueuedWriteIsKept_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("changedElsewhere");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("keepAsNew");
        QTest::newRow("400, kept as new") << 400 << false << int(RefusedWrite::Reason::Refused) << true;
        QTest::newRow("404, kept as new") << 404 << false << int(RefusedWrite::Reason::NotFound) << true;
        QTest::newRow("404, dropped") << 404 << false << int(RefusedWrite::Reason::NotFound) << false;
        QTest::newRow("changed on another device") << 400 << true << int(RefusedWrite::Reason::OutOfDate) << true;
    }
    void refusedQueuedWriteIsKept()
    {
        QFETCH(int, status);
        QFETCH(bool, changedElsewhere);
        QFETCH(int, reason);
        QFETCH(bool, keepAsNew);
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        item->name = QStringLiteral("Edited offline");
        serverDown();
        await(m_vault->writer().saveItem(*item));
        QVERIFY(m_env.server->restart());
        if (changedElsewhere)
            m_env.server->setRevisionDate(kLogin, QStringLiteral("2024-08-01T00:00:00.000Z"));
        else
            m_env.server->failNext("PUT", "/api/ciphers/" + kLogin, status, 1, json("{'message':'no'}"));

        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QVERIFY(!m_env.server->storedCiphers().contains(kLogin));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        const QList<RefusedWrite> refused = await(m_vault->serverSync().refusedWrites());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].itemId, kLogin);
        QCOMPARE(refused[0].itemName, QStringLiteral("Edited offline"));
        QCOMPARE(int(refused[0].reason), reason);
        QCOMPARE(refused[0].status, status);
        // Survives a restart, and is not sent again.
        newServerVault();
        m_env.server->clearRequests();
        await(m_vault->serverSync().sync());
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers"), 0);
        QCOMPARE(await(m_vault->serverSync().refusedWrites()), refused);

        if (keepAsNew) {
            await(m_vault->serverSync().keepRefusedAsNew(refused[0].id));
            const QList<TestHttpRequest> posts = m_env.server->matching("POST", "/api/ciphers");
            QCOMPARE(posts.size(), 1);
            QVERIFY(!posts[0].json().object().contains("lastKnownRevisionDate"));
            QCOMPARE(await(m_env.crypto->decryptString(posts[0].json().object().value("name").toString())),
                     std::optional<QString>("Edited offline"));
        } else {
            await(m_vault->serverSync().discardRefused(refused[0].id));
            QCOMPARE(m_env.server->requests().size(), 1); // the sync's
        }
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY(!m_env.server->storedCiphers().contains(kLogin));
    }

    // Changes waiting for the server belong to the account on its server, however the address
    // is spelled when the account signs in again; changes filed under the tag an earlier version
    // gave the account (its e-mail and the address as typed then) are taken over.
    void waitingChangesFollowTheAccountAcrossSpellings_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("trailing slash") << QString() << QStringLiteral("/");
        QTest::newRow("scheme case") << QStringLiteral("http://") << QStringLiteral("HTTP://");
        QTest::newRow("localhost") << QStringLiteral("127.0.0.1") << QStringLiteral("localhost");
    }
    void waitingChangesFollowTheAccountAcrossSpellings()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString address = m_env.server->baseUrl();
        const QString otherSpelling = from.isEmpty() ? address + to : QString(address).replace(from, to);
        await(m_vault->serverSync().sync());
        serverDown();
        for (const QString &id : {kActiveItem, kLogin, kThree.first()}) {
            VaultItem item = baseItem(CipherType::SecureNote, QStringLiteral("Offline ") + id);
            item.id = id;
            await(m_vault->writer().saveItem(item));
        }
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 3);

        m_vault = m_env.newServerVault(otherSpelling);
        QVERIFY(await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 3);

        // An earlier version's tag: the e-mail and the address as typed then, without trailing
        // slashes, hashed.
        const QString email = await(m_env.storage->getUserEmail()).value_or(QString()).trimmed().toLower();
        QString typed = otherSpelling;
        while (typed.endsWith(QLatin1Char('/')))
            typed.chop(1);
        const QString formerTag = QString::fromLatin1(
            sha256((email + QLatin1Char('\n') + typed + QLatin1Char('\n')).toUtf8()).toHex());
        const CacheOwner own = m_env.cache->owner();
        await(m_env.cache->setOwner({formerTag}));
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), kTrashedItem,
                                        QJsonObject{{"name", "queued by an earlier version"}}));
        await(m_env.cache->setOwner(own));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 3);
        await(m_env.cache->setOwner({QStringLiteral("another account")}));
        m_vault = m_env.newServerVault(address);
        QVERIFY(await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_env.cache->owner(), own);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 4);
    }

    // Two saves of two items started together, online or queued, both survive a restart: each
    // writes its own row, one after the other.
    void savesStartedTogetherBothSurvive_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("queued") << false;
    }
    void savesStartedTogetherBothSurvive()
    {
        QFETCH(bool, online);
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> first = await(m_vault->decryptor().decryptFull(kLogin));
        std::optional<VaultItem> second = await(m_vault->decryptor().decryptFull(kActiveItem));
        QVERIFY(first && second);
        if (!online)
            serverDown();
        first->name = QStringLiteral("first saved");
        second->name = QStringLiteral("second saved");
        QCoro::Task<void> one = m_vault->writer().saveItem(*first);
        QCoro::Task<void> two = m_vault->writer().saveItem(*second);
        await(std::move(one));
        await(std::move(two));

        offlineStart();
        QCOMPARE(await(m_vault->decryptor().decryptFull(kLogin))->name, QStringLiteral("first saved"));
        QCOMPARE(await(m_vault->decryptor().decryptFull(kActiveItem))->name, QStringLiteral("second saved"));
    }

    // A save that cannot reach the server and is queued, started beside an online save of another
    // item: each item keeps its own value. The queued one goes out at the next sync as saved, with
    // the revision the last sync listed; the online one is sent once; neither is ever sent or
    // queued with the value from before.
    void aQueuedSaveBesideAnOnlineSaveKeepsBoth()
    {
        const QByteArray listed = ServerVaultEnv::fixture("sync_camel.json");
        m_env.server->setSyncAnswer(listed);
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> queued = await(m_vault->decryptor().decryptFull(kLogin));
        std::optional<VaultItem> online = await(m_vault->decryptor().decryptFull(kActiveItem));
        QVERIFY(queued && online);
        const QString queuedBefore = queued->name;
        const QString onlineBefore = online->name;
        // The first update of the queued item never gets an answer: the server was out of reach.
        auto putsOfQueued = std::make_shared<int>(0);
        m_env.server->addRoute("PUT", "/api/ciphers/" + kLogin, [putsOfQueued](const TestHttpRequest &) {
            TestHttpResponse answer = TestHttpResponse::json(200,
                                                             R"({"object":"cipherDetails","id":")" + kLogin.toLatin1()
                                                                 + R"(","revisionDate":"2025-01-01T00:00:00.000Z"})");
            answer.drop = ++*putsOfQueued == 1;
            return answer;
        });
        queued->name = QStringLiteral("queued on the train");
        online->name = QStringLiteral("saved online");
        QCoro::Task<void> queuing = m_vault->writer().saveItem(*queued);
        QCoro::Task<void> saving = m_vault->writer().saveItem(*online);
        await(std::move(queuing));
        await(std::move(saving));

        const QList<QueuedWrite> waiting = await(m_env.cache->loadWriteQueue(m_env.cache->owner()));
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].cipherId, kLogin);
        QCOMPARE(await(m_env.crypto->decryptString(waiting[0].payload.value("name").toString())),
                 std::optional<QString>(queued->name));

        await(m_vault->serverSync().sync());
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        const auto namesSent = [this](const QString &id) {
            QStringList names;
            for (const TestHttpRequest &put : m_env.server->matching("PUT", "/api/ciphers/" + id))
                names.append(
                    await(m_env.crypto->decryptString(put.json().object().value("name").toString())).value_or("?"));
            return names;
        };
        const QList<TestHttpRequest> putsOfA = m_env.server->matching("PUT", "/api/ciphers/" + kLogin);
        QVERIFY(putsOfA.size() >= 2);
        QCOMPARE(namesSent(kLogin), QStringList(putsOfA.size(), queued->name));
        QCOMPARE(putsOfA.last().json().object().value("lastKnownRevisionDate").toString(), revisionIn(listed, kLogin));
        QCOMPARE(namesSent(kActiveItem), QStringList{online->name});
        QCOMPARE(m_env.server->matching("PUT", "/api/ciphers/" + kActiveItem)[0].json().object().value(
                     "lastKnownRevisionDate"),
                 revisionIn(listed, kActiveItem));
        const QJsonObject heldOnline = m_env.server->storedCiphers().value(kActiveItem);
        QCOMPARE(await(m_env.crypto->decryptString(heldOnline.value("name").toString())),
                 std::optional<QString>(online->name));
        QVERIFY(!namesSent(kLogin).contains(queuedBefore) && !namesSent(kActiveItem).contains(onlineBefore));
    }

    // A sync whose answer was made before a save and arrives after it does not put the old value
    // back, on screen nor in the offline copy; the next sync takes the server's value.
    void staleSyncAnswerDoesNotUndoASave()
    {
        await(m_vault->serverSync().sync());
        auto hold = std::make_shared<TestHttpHold>();
        const QByteArray before = ServerVaultEnv::fixture("sync_camel.json");
        m_env.server->addRoute("GET", "/api/sync", [before, hold](const TestHttpRequest &) {
            TestHttpResponse answer;
            answer.body = before;
            answer.hold = hold->isReleased() ? nullptr : hold;
            return answer;
        });
        QCoro::Task<SyncResult> syncing = m_vault->serverSync().sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_env.server->count("GET", "/api/sync"), 2, 60000);

        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        item->name = QStringLiteral("saved during the sync");
        await(m_vault->writer().saveItem(*item));
        hold->release();
        const SyncResult synced = await(std::move(syncing));
        QVERIFY(!synced.isOffline);
        QCOMPARE(await(m_vault->decryptor().decryptFull(kLogin))->name, QStringLiteral("saved during the sync"));
        offlineStart();
        QCOMPARE(await(m_vault->decryptor().decryptFull(kLogin))->name, QStringLiteral("saved during the sync"));
    }

    // An update whose answer was lost is settled by the next sync: the server's item holds what
    // was sent, so it was delivered; it is neither sent again (and refused as out of date) nor
    // listed as another device's change, and the next save builds on the server's revision.
    void anUpdateWhoseAnswerIsLostSettles()
    {
        await(m_vault->serverSync().sync());
        const QString listed = revisionIn(ServerVaultEnv::fixture("sync_camel.json"), kLogin);
        m_env.server->setRevisionDate(kLogin, listed);
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        m_env.server->dropAnswerOf("PUT", "/api/ciphers/" + kLogin);
        item->name = QStringLiteral("answer lost");
        await(m_vault->writer().saveItem(*item));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        QVERIFY(m_env.server->storedCiphers().contains(kLogin));

        // The server lists the item as stored from the record sent.
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer.value("ciphers").toArray();
        for (QJsonValueRef v : ciphers) {
            QJsonObject cipher = v.toObject();
            if (cipher.value("id").toString() != kLogin)
                continue;
            const QJsonObject sent = m_env.server->storedCiphers().value(kLogin);
            for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
                if (it.key() != QLatin1String("lastKnownRevisionDate"))
                    cipher.insert(it.key(), it.value());
            cipher.insert("revisionDate", "2024-09-01T00:00:01.000Z");
            v = cipher;
        }
        answer.insert("ciphers", ciphers);
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        m_env.server->setRevisionDate(kLogin, QStringLiteral("2024-09-01T00:00:01.000Z"));
        m_env.server->clearRequests();

        newServerVault();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/"), 0);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QCOMPARE(await(m_vault->decryptor().decryptFull(kLogin))->name, QStringLiteral("answer lost"));
        item = await(m_vault->decryptor().decryptFull(kLogin));
        item->name = QStringLiteral("saved after");
        await(m_vault->writer().saveItem(*item));
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/" + kLogin), 1);
    }

    // A queued update delivered by a sync whose fetch then fails leaves the server's revision in
    // the item's row: the next online save names it and is not refused.
    void aDeliveredQueuedUpdateKeepsTheServersRevision()
    {
        await(m_vault->serverSync().sync());
        const QString listed = revisionIn(ServerVaultEnv::fixture("sync_camel.json"), kLogin);
        m_env.server->setRevisionDate(kLogin, listed);
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        serverDown();
        item->name = QStringLiteral("queued");
        await(m_vault->writer().saveItem(*item));
        QVERIFY(m_env.server->restart());
        m_env.server->failNext("GET", "/api/sync", 503, 1);
        try {
            await(m_vault->serverSync().sync());
        } catch (const std::exception &) {
            // The fetch failed; the queue went out before it.
        }
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        item->name = QStringLiteral("saved online");
        await(m_vault->writer().saveItem(*item));
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/" + kLogin);
        QCOMPARE(puts.size(), 2);
        QVERIFY(puts[1].json().object().value("lastKnownRevisionDate").toString() != listed);
    }

    // A new item whose create answer was lost and which was edited afterwards: the next sync
    // finds it by the record first sent, and the edit goes out as an update of the server's id;
    // no duplicate, no refused write. The form before the outbox kept only the edit, in the
    // create's row, in the cache file: found by the cipher strings of the values the edit left as
    // they were, which keep them once a start has listed the item. (One edited before that holds
    // none of them and stays listed for the person: see tst_edited_lost_creates.)
    void anEditedCreateWhoseAnswerIsLostBecomesAnUpdate_data()
    {
        QTest::addColumn<bool>("earlierForm");
        QTest::addColumn<bool>("listedBeforeTheEdit");
        QTest::newRow("kept in the outbox") << false << false;
        QTest::newRow("kept in the cache file's queue, edited after a start") << true << true;
    }
    void anEditedCreateWhoseAnswerIsLostBecomesAnUpdate()
    {
        QFETCH(bool, earlierForm);
        QFETCH(bool, listedBeforeTheEdit);
        await(m_vault->serverSync().sync());
        m_env.server->dropAnswerOf("POST", "/api/ciphers");
        VaultItem fresh = baseItem(CipherType::SecureNote, "First version");
        fresh.id.clear();
        fresh.notes = QStringLiteral("Left as it was");
        VaultItem kept = await(m_vault->writer().createItem(fresh));
        if (listedBeforeTheEdit) {
            // The values an edit leaves keep their cipher strings once a start has listed the item.
            QVERIFY(offlineStart().shells.size() > 0);
            QVERIFY(m_env.server->restart());
        }
        kept.name = QStringLiteral("Edited version");
        await(m_vault->writer().saveItem(kept));
        const QString storedId = m_env.server->storedCiphers().keys().first();
        if (earlierForm) {
            m_vault.reset();
            m_env.cache.reset();
            const QString outbox = VaultCacheService::outboxPath();
            const QString row = sqlite("SELECT quote(cipher_id) || ', ' || quote(payload_json) || ', ' || "
                                       "quote(created_at) || ', ' || quote(owner) FROM outbox WHERE action = 'create'",
                                       outbox);
            QVERIFY(!row.isEmpty());
            sqlite("DROP TABLE unsent_marks;"
                   "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
                   "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL, "
                   "owner TEXT NOT NULL DEFAULT '');"
                   "INSERT INTO write_queue (cipher_id, payload_json, created_at, owner, action) VALUES ("
                       + row + ", 'create');",
                   VaultCacheService::databasePath());
            QVERIFY(QFile::remove(outbox));
            m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
            newServerVault();
        }

        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer.value("ciphers").toArray();
        QJsonObject cipher = m_env.server->storedCiphers().value(storedId);
        cipher.insert("id", storedId);
        cipher.insert("revisionDate", "2024-09-01T00:00:00.000Z");
        ciphers.append(cipher);
        answer.insert("ciphers", ciphers);
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        m_env.server->clearRequests();

        const SyncResult synced = await(m_vault->serverSync().sync());
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 0);
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/" + storedId);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(await(m_env.crypto->decryptString(puts[0].json().object().value("name").toString())),
                 std::optional<QString>("Edited version"));
        QCOMPARE(puts[0].json().object().value("lastKnownRevisionDate").toString(),
                 QStringLiteral("2024-09-01T00:00:00.000Z"));
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(!lists(synced, kept.id));
        QVERIFY(lists(synced, storedId));
        QCOMPARE(await(m_vault->decryptor().decryptFull(storedId))->name, QStringLiteral("Edited version"));
    }

    // The queued changes live apart from the big file: a damaged file loses none of them, and an
    // item's later change replaces its queued one in one step, so a crash between two steps
    // cannot lose both.
    void queuedChangesOutliveTheBigFile()
    {
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kLogin));
        QVERIFY(item);
        serverDown();
        item->name = QStringLiteral("first offline edit");
        await(m_vault->writer().saveItem(*item));
        item->name = QStringLiteral("second offline edit");
        await(m_vault->writer().saveItem(*item));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        m_vault.reset();
        m_env.cache.reset();
        QFile file(VaultCacheService::databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\xA5'));
        file.close();

        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        newServerVault();
        QVERIFY(m_env.server->restart());
        const SyncResult healed = await(m_vault->serverSync().sync());
        QVERIFY(!healed.isOffline);
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/" + kLogin);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(await(m_env.crypto->decryptString(puts[0].json().object().value("name").toString())),
                 std::optional<QString>("second offline edit"));
        QVERIFY(!QFile::exists(VaultCacheService::damagedCopyPath()));
    }

    // A change queued offline whose outbox was then deleted or damaged cannot be sent: the next
    // sync tells the user which item lost it, by the name the vault then shows (the change's own
    // offline, the server's once online), once; a change delivered is never told as lost.
    // Damage past the outbox's first page is found as it opens too, and neither blocks the start
    // nor takes the item store with it.
    void aLostQueuedChangeIsToldByName_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("online");
        QTest::newRow("outbox deleted, offline") << "deleted" << false;
        QTest::newRow("outbox deleted, online") << "deleted" << true;
        QTest::newRow("outbox damaged, offline") << "header" << false;
        QTest::newRow("outbox damaged, online") << "header" << true;
        QTest::newRow("outbox's entries damaged, offline") << "entries" << false;
        QTest::newRow("outbox's entries damaged, online") << "entries" << true;
    }
    void aLostQueuedChangeIsToldByName()
    {
        QFETCH(QString, loss);
        QFETCH(bool, online);
        await(m_vault->serverSync().sync());
        std::optional<VaultItem> lost = await(m_vault->decryptor().decryptFull(kLogin));
        std::optional<VaultItem> delivered = await(m_vault->decryptor().decryptFull(kActiveItem));
        QVERIFY(lost && delivered);
        const QString listedName = lost->name;
        serverDown();
        delivered->name = QStringLiteral("delivered before the loss");
        await(m_vault->writer().saveItem(*delivered));
        QVERIFY(m_env.server->restart());
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        serverDown();
        lost->name = QStringLiteral("edited on the train");
        await(m_vault->writer().saveItem(*lost));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);

        m_vault.reset();
        m_env.cache.reset();
        if (loss == QLatin1String("deleted")) {
            QVERIFY(QFile::remove(VaultCacheService::outboxPath()));
        } else {
            const QString outbox = VaultCacheService::outboxPath();
            const qint64 page =
                loss == QLatin1String("header")
                    ? 1
                    : sqlite("SELECT rootpage FROM sqlite_master WHERE name = 'outbox'", outbox).toLongLong();
            QVERIFY(page > 1 || loss == QLatin1String("header"));
            const qint64 pageSize = sqlite("PRAGMA page_size", outbox).toLongLong();
            QFile file(outbox);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((page - 1) * pageSize));
            file.write(QByteArray(100, '\xA5'));
        }
        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        newServerVault();
        if (online)
            QVERIFY(m_env.server->restart());
        const SyncResult told = await(m_vault->serverSync().sync());
        QCOMPARE(told.isOffline, !online);
        const QString shownName = online ? listedName : lost->name;
        QCOMPARE(told.notices, QStringList{SyncNotice::make(QStringLiteral("outbox_change_lost"), shownName)});
        QCOMPARE(m_env.server->count("PUT", "/api/ciphers/" + kLogin), 0);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(await(m_vault->serverSync().sync()).notices.isEmpty());
        // Saved again, the change waits in the new outbox.
        serverDown();
        await(m_vault->writer().saveItem(*lost));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
    }

    // A 200 that is not the server's answer (a network's sign-in page) delivers nothing: an item's
    // update or creation stays pending for the next sync, and every change fails with the code
    // the user reads.
    void aChangeAnsweredByAPageIsNotDelivered_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("pending");
        const QString kept = QStringLiteral("write_answer_unrecognised_kept");
        const QString lost = QStringLiteral("write_answer_unrecognised");
        QTest::newRow("update") << "saveItem" << QByteArray("PUT") << "/api/ciphers/" + kActiveItem << kept << 1;
        QTest::newRow("create") << "createItem" << QByteArray("POST") << QStringLiteral("/api/ciphers") << kept << 1;
        QTest::newRow("trash") << "softDelete" << QByteArray("PUT") << "/api/ciphers/" + kActiveItem + "/delete" << lost
                               << 0;
        QTest::newRow("restore") << "restore" << QByteArray("PUT") << "/api/ciphers/" + kTrashedItem + "/restore"
                                 << lost << 0;
        QTest::newRow("delete") << "permanentDelete" << QByteArray("DELETE") << "/api/ciphers/" + kActiveItem << lost
                                << 0;
        QTest::newRow("bulk trash") << "bulkSoftDelete" << QByteArray("PUT") << QStringLiteral("/api/ciphers/delete")
                                    << lost << 0;
        QTest::newRow("folder create") << "createFolder" << QByteArray("POST") << QStringLiteral("/api/folders") << lost
                                       << 0;
        QTest::newRow("folder rename") << "renameFolder" << QByteArray("PUT") << "/api/folders/" + kFolder << lost << 0;
        QTest::newRow("folder delete") << "deleteFolder" << QByteArray("DELETE") << "/api/folders/" + kFolder << lost
                                       << 0;
        QTest::newRow("collection delete")
            << "deleteCollection" << QByteArray("DELETE")
            << QStringLiteral("/api/organizations/%1/collections/%2").arg(kOrg, kCollection) << lost << 0;
        QTest::newRow("attachment upload")
            << "uploadAttachment" << QByteArray("POST") << "/api/ciphers/" + kActiveItem + "/attachment" << lost << 0;
        QTest::newRow("attachment delete") << "deleteAttachment" << QByteArray("DELETE")
                                           << "/api/ciphers/" + kActiveItem + "/attachment/att-x" << lost << 0;
    }
    void aChangeAnsweredByAPageIsNotDelivered()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, code);
        QFETCH(int, pending);
        const SyncResult before = await(m_vault->serverSync().sync());
        m_env.server->addRoute(method, path, [](const TestHttpRequest &) {
            return TestHttpResponse{200, "<html><body>Sign in to the hotel Wi-Fi</body></html>", "text/html"};
        });

        QCOMPARE(writeFailureOf(run(op)), code);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), pending);
        if (op == "saveItem")
            QCOMPARE(await(m_env.cache->loadWriteQueue(m_env.cache->owner())).value(0).cipherId, kActiveItem);
        // Nothing was taken for done: the offline copy shows the vault as it was.
        if (pending == 0) {
            const SyncResult after = offlineStart();
            QCOMPARE(after.shells, before.shells);
            QCOMPARE(after.folders, before.folders);
            QCOMPARE(after.collections, before.collections);
        }
    }

    // An empty 2xx is the API's answer to a removal, also when a proxy on the way labels it as a
    // page: the change is done, and the offline copy shows it.
    void aRemovalAnsweredEmptyUnderAnyTypeIsDone_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contentType");
        const QList<std::tuple<const char *, QString, QByteArray, QString>> removals = {
            {"trash", QStringLiteral("softDelete"), "PUT", "/api/ciphers/" + kActiveItem + "/delete"},
            {"restore", QStringLiteral("restore"), "PUT", "/api/ciphers/" + kTrashedItem + "/restore"},
            {"delete", QStringLiteral("permanentDelete"), "DELETE", "/api/ciphers/" + kActiveItem},
            {"bulk trash", QStringLiteral("bulkSoftDelete"), "PUT", QStringLiteral("/api/ciphers/delete")},
            {"folder delete", QStringLiteral("deleteFolder"), "DELETE", "/api/folders/" + kFolder},
        };
        for (const auto &[name, op, method, path] : removals) {
            for (const QByteArray &type : {QByteArray("text/html"), QByteArray("text/html; charset=utf-8")})
                QTest::addRow("%s, %s", name, type.constData()) << op << method << path << type;
        }
    }
    void aRemovalAnsweredEmptyUnderAnyTypeIsDone()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        const SyncResult before = await(m_vault->serverSync().sync());
        TestHttpResponse empty = TestHttpResponse::empty(200);
        empty.headers.append({"Content-Type", contentType});
        m_env.server->addRoute(method, path, [empty](const TestHttpRequest &) { return empty; });

        QCOMPARE(writeFailureOf(run(op)), QStringLiteral("(no failure)"));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        const SyncResult after = offlineStart();
        QVERIFY(after.shells != before.shells || after.folders != before.folders);
    }

    // A queued update answered by something else stays queued; the server's own answer delivers it.
    void aQueuedUpdateAnsweredByAPageStaysQueued()
    {
        await(m_vault->serverSync().sync());
        serverDown();
        await(m_vault->writer().saveItem(baseItem(CipherType::SecureNote, "Edited on the train")));
        QVERIFY(m_env.server->restart());
        bool portal = true;
        m_env.server->addRoute("PUT", "/api/ciphers/" + kActiveItem, [&portal](const TestHttpRequest &) {
            if (portal)
                return TestHttpResponse{200, "<html><body>Accept the terms</body></html>", "text/html"};
            return TestHttpResponse::json(200, QByteArray(R"({"object":"cipherDetails","id":")")
                                                   + kActiveItem.toLatin1() + "\"}");
        });

        // Sent, and sent again once the server's items showed it had not arrived: each time the
        // page answered, so it stays queued.
        await(m_vault->serverSync().sync());
        const int sentToThePage = m_env.server->count("PUT", "/api/ciphers/");
        QVERIFY(sentToThePage >= 1);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);

        portal = false;
        await(m_vault->serverSync().sync());
        QVERIFY(m_env.server->count("PUT", "/api/ciphers/") > sentToThePage);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
    }

    void rejectedWritesFailWithTheServersAnswer()
    {
        await(m_vault->serverSync().sync());
        m_env.server->failNext("PUT", "/api/ciphers/" + kActiveItem, 400, 1, json("{'message':'bad name'}"));
        // The server's failure itself, whose words the screens show.
        const QString refused = writeFailureOf(m_vault->writer().saveItem(baseItem(CipherType::SecureNote, "x")));
        QVERIFY2(refused.startsWith(QString::fromUtf8(json("HTTP 400: {'message':'bad name'} [PUT "))),
                 qPrintable(refused));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);

        // Creation needs the server: no queue, the client's own failure.
        serverDown();
        const QString failure = writeFailureOf(
            discard(m_vault->writer().createItem(baseItem(CipherType::SecureNote, "x"))));
        QVERIFY2(failure.startsWith("connection error"), qPrintable(failure));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
    }

    // After a change, an offline start shows the vault as changed, whichever key spelling the
    // cached answer uses.
    void offlineStartShowsTheChange_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("op");
        for (const char *answer : {"sync_camel.json", "sync_pascal.json"}) {
            for (const char *op : {"softDelete", "restore", "bulkSoftDelete", "permanentDelete", "bulkPermanentDelete",
                                   "deleteFolder", "deleteCollection"})
                QTest::addRow("%s %s", answer, op) << QString::fromLatin1(answer) << QString::fromLatin1(op);
        }
    }
    void offlineStartShowsTheChange()
    {
        QFETCH(QString, answer);
        QFETCH(QString, op);
        m_env.server->setSyncAnswer(ServerVaultEnv::fixture(answer));
        const SyncResult before = await(m_vault->serverSync().sync());
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        await(run(op));
        const SyncResult after = offlineStart();

        QHash<QString, VaultItemShell> shells;
        for (const VaultItemShell &s : after.shells)
            shells.insert(s.id, s);
        const auto trashedNow = [&](const QString &id) {
            const auto date = shells.value(id).deletedDate;
            return date && *date >= started && *date <= QDateTime::currentDateTimeUtc();
        };
        if (op == "softDelete") {
            QVERIFY(trashedNow(kActiveItem));
        } else if (op == "bulkSoftDelete") {
            for (const QString &id : kThree)
                QVERIFY(trashedNow(id));
        } else if (op == "restore") {
            QVERIFY(shells.contains(kTrashedItem));
            QVERIFY(!shells.value(kTrashedItem).deletedDate);
        } else if (op == "permanentDelete" || op == "bulkPermanentDelete") {
            const QStringList gone = op == "permanentDelete" ? QStringList{kActiveItem} : kThree;
            QCOMPARE(after.shells.size(), before.shells.size() - gone.size());
            for (const QString &id : gone)
                QVERIFY(!shells.contains(id));
        } else if (op == "deleteFolder") {
            QCOMPARE(after.folders.size(), before.folders.size() - 1);
            QCOMPARE(after.shells.size(), before.shells.size());
            for (const VaultItemShell &s : after.shells)
                QVERIFY(s.folderId != kFolder);
            QVERIFY(!shells.value(kActiveItem).folderId);
        } else if (op == "deleteCollection") {
            QVERIFY(after.collections.isEmpty());
            for (const VaultItemShell &s : after.shells)
                QVERIFY(!s.collectionIds.contains(kCollection));
            QCOMPARE(shells.value(kOrgItem).organizationId, std::optional<QString>(kOrg));
        }
        // Nothing else changed.
        const QSet<QString> touched{kActiveItem, kTrashedItem, kThree[0], kThree[2]};
        for (const VaultItemShell &s : before.shells) {
            if (!touched.contains(s.id) && op != "deleteFolder" && op != "deleteCollection")
                QCOMPARE(shells.value(s.id).deletedDate, s.deletedDate);
        }
    }

    void uploadSendsEncryptedMultipart_data()
    {
        QTest::addColumn<QString>("itemId");
        QTest::addColumn<bool>("organisation");
        QTest::newRow("personal item") << kActiveItem << false;
        QTest::newRow("organisation item") << kOrgItem << true;
    }
    void uploadSendsEncryptedMultipart()
    {
        QFETCH(QString, itemId);
        QFETCH(bool, organisation);
        await(m_vault->serverSync().sync());
        m_env.server->clearRequests();
        const QByteArray file("%PDF-1.7\0binary\xff", 16);
        await(m_vault->writer().uploadAttachment(itemId, file, "report ✓.pdf"));

        QCOMPARE(m_env.server->requests().size(), 1);
        const TestHttpRequest sent = m_env.server->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, "/api/ciphers/" + itemId + "/attachment");
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer access-0"));
        QVERIFY(sent.header("content-type").startsWith("multipart/form-data; boundary="));
        const QList<FakeFormPart> parts = FakeVaultServer::parseMultipart(sent);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QStringLiteral("key"));
        QVERIFY(!parts[0].fileName);
        QCOMPARE(parts[1].name, QStringLiteral("data"));
        QVERIFY(parts[1].fileName && parts[1].fileName->startsWith("2."));
        QVERIFY(!parts[1].data.contains("PDF"));

        QJsonObject input = keyInput();
        input.insert("records", QJsonArray());
        input.insert("attachments",
                     QJsonArray{QJsonObject{{"key", QString::fromUtf8(parts[0].data)},
                                            {"fileName", *parts[1].fileName},
                                            {"data", QString::fromLatin1(parts[1].data.toBase64())},
                                            {"organizationId", organisation ? QJsonValue(kOrg) : QJsonValue()}}});
        const std::optional<QJsonObject> decrypted = decryptWithPython(input);
        if (!decrypted)
            QSKIP("python3 with cryptography is not available for the independent check");
        QCOMPARE(decrypted->value("keyOrderErrors").toArray(), QJsonArray());
        const QJsonObject plain = decrypted->value("attachments").toArray().first().toObject();
        QCOMPARE(plain.value("fileName").toString(), QStringLiteral("report ✓.pdf"));
        QCOMPARE(QByteArray::fromBase64(plain.value("data").toString().toLatin1()), file);
    }

    // Standard servers answer the download with metadata whose "url" leads to the file; the token
    // goes only to our own server.
    void downloadDecryptsTheUploadedFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("raw bytes") << int(FakeVaultServer::DownloadMode::RawBytes);
        QTest::newRow("url on the same server") << int(FakeVaultServer::DownloadMode::UrlOnThisServer);
        QTest::newRow("url on another server") << int(FakeVaultServer::DownloadMode::UrlElsewhere);
    }
    void downloadDecryptsTheUploadedFile()
    {
        QFETCH(int, mode);
        await(m_vault->serverSync().sync());
        const QByteArray file = QByteArray("line\n").repeated(1000);
        await(m_vault->writer().uploadAttachment(kActiveItem, file, "a.txt"));
        const QString attachmentId = m_env.server->attachments().keys().first();
        const FakeAttachment stored = m_env.server->attachments().value(attachmentId);

        FakeVaultServer files;
        QVERIFY(files.start());
        files.addAttachment(attachmentId, stored);
        m_env.server->setDownloadMode(FakeVaultServer::DownloadMode(mode), files.baseUrl());
        m_env.server->clearRequests();

        const std::optional<QByteArray> key = await(m_env.crypto->decryptAttachmentKey(stored.key));
        QVERIFY(key);
        const AttachmentItem attachment{attachmentId, "a.txt", file.size(), {}, *key};
        QCOMPARE(await(m_vault->writer().downloadAndDecryptAttachment(attachment, kActiveItem)), file);

        const TestHttpRequest asked = m_env.server->requests().first();
        QCOMPARE(asked.method, QByteArray("GET"));
        QCOMPARE(asked.path, "/api/ciphers/" + kActiveItem + "/attachment/" + attachmentId);
        QCOMPARE(asked.header("authorization"), QByteArray("Bearer access-0"));
        const auto mode_ = FakeVaultServer::DownloadMode(mode);
        QCOMPARE(m_env.server->requests().size(), mode_ == FakeVaultServer::DownloadMode::UrlOnThisServer ? 2 : 1);
        QCOMPARE(files.requests().size(), mode_ == FakeVaultServer::DownloadMode::UrlElsewhere ? 1 : 0);
        if (mode_ == FakeVaultServer::DownloadMode::UrlElsewhere)
            QVERIFY(files.requests().first().header("authorization").isEmpty());
    }

    void downloadFailures()
    {
        await(m_vault->serverSync().sync());
        m_env.server->clearRequests();
        AttachmentItem attachment{"att-x", "a.txt", 4, "4 B", std::nullopt};
        QCOMPARE(writeFailureOf(discard(m_vault->writer().downloadAndDecryptAttachment(attachment, kActiveItem))),
                 QStringLiteral("attachment_key_missing"));
        QVERIFY(m_env.server->requests().isEmpty());

        // A file that does not decrypt under the attachment's key is no result.
        m_env.server->addAttachment("att-x", {kActiveItem, "k", "n", QByteArray(80, 'x')});
        attachment.keyBytes = QByteArray(64, 'k');
        QVERIFY(writeFailureOf(discard(m_vault->writer().downloadAndDecryptAttachment(attachment, kActiveItem)))
                != "(no failure)");
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultWrites)
#include "tst_server_vault_writes.moc"
