// New items whose create answer was lost and which were edited before any start had listed them,
// kept in the form before the outbox: the create's row holds only the edit, whose values are all
// encrypted anew, so no cipher string ties it to what the first record made on the server. Nothing
// places such an edit on an item by likeness of its decrypted values: it stays listed for the
// person, who keeps it as a new item or lets it go, and no item on the server is written over.

#include "core/crypto/vault_crypto_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "support/fake_vault_server.h"
#include "support/server_vault_env.h"
#include "support/sqlite_tool.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAnotherDevicesLogin = QStringLiteral("5b1f7a62-0c1e-4d7e-9a53-2f6f0d1c9e01");

VaultItem newLogin(const QString &name, const QString &username, const QString &password)
{
    VaultItem item;
    item.type = CipherType::Login;
    item.name = name;
    item.login = LoginDetails{username, password, std::nullopt, {}, std::nullopt};
    return item;
}

QStringList namesOf(const QList<RefusedWrite> &refused)
{
    QStringList names;
    for (const RefusedWrite &write : refused) {
        if (write.reason == RefusedWrite::Reason::NotSaved)
            names.append(write.itemName);
    }
    names.sort();
    return names;
}

} // namespace

class TestEditedLostCreates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;

    // Made while its answer is lost, then edited at once.
    void createAndEdit(const VaultItem &made, const std::function<void(VaultItem &)> &edit)
    {
        VaultItem kept = await(m_vault->writer().createItem(made));
        edit(kept);
        await(m_vault->writer().saveItem(kept));
    }

    // The creates kept as the form before the outbox kept them: in the cache file's queue, each
    // row holding the create's last edit and nothing of the record first sent.
    void toEarlierForm()
    {
        m_vault.reset();
        m_env.cache.reset();
        const QString outbox = VaultCacheService::outboxPath();
        sqlite("ATTACH '" + outbox
               + "' AS box;"
                 "DROP TABLE unsent_marks;"
                 "CREATE TABLE write_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, cipher_id TEXT NOT NULL, "
                 "action TEXT NOT NULL, payload_json TEXT NOT NULL, created_at TEXT NOT NULL, "
                 "owner TEXT NOT NULL DEFAULT '');"
                 "INSERT INTO write_queue (cipher_id, payload_json, created_at, owner, action) "
                 "SELECT cipher_id, payload_json, created_at, owner, 'create' FROM box.outbox "
                 "WHERE action = 'create' ORDER BY id;");
        QVERIFY(QFile::remove(outbox));
        m_env.cache = std::make_unique<VaultCacheService>(*m_env.dbCrypto);
        m_vault = m_env.newServerVault();
    }

    // The sync's answer: the fixture's items and `more`.
    void serveWith(const QList<QJsonObject> &more)
    {
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = answer.value("ciphers").toArray();
        for (const QJsonObject &item : more)
            ciphers.append(item);
        answer.insert("ciphers", ciphers);
        m_env.server->setSyncAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }

    QString encrypted(const QString &plain) { return await(m_env.crypto->encryptString(plain)); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction())));
        m_vault = m_env.newServerVault();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // Two look-alike items, both stored by the server and both edited: the one edit looks more
    // like the other's item than like its own. Neither is put over an item; both are listed.
    void lookAlikeCreatesAreNotMergedOntoOneItem()
    {
        m_env.server->dropAnswerOf("POST", "/api/ciphers", 2);
        VaultItem plain = newLogin(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("first"));
        VaultItem withMemo = plain;
        withMemo.notes = QStringLiteral("memo");
        createAndEdit(plain, [](VaultItem &item) { item.notes = QStringLiteral("memo"); });
        createAndEdit(withMemo, [](VaultItem &item) { item.name = QStringLiteral("Mail 2"); });
        const QHash<QString, QJsonObject> stored = m_env.server->storedCiphers();
        QCOMPARE(stored.size(), 2);
        toEarlierForm();

        QList<QJsonObject> listed;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            QJsonObject item = it.value();
            item.insert("id", it.key());
            item.insert("revisionDate", "2024-09-01T00:00:00.000Z");
            listed.append(item);
        }
        serveWith(listed);
        m_env.server->clearRequests();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);

        QCOMPARE(m_env.server->count("PUT", "/api/ciphers"), 0);
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 0);
        QCOMPARE(m_env.server->storedCiphers(), stored);
        QCOMPARE(namesOf(await(m_vault->serverSync().refusedWrites())), (QStringList{"Mail", "Mail 2"}));
    }

    // A create that never reached the server does not take the place of another device's login
    // that shares a value with it (the username): that login stays as it was, the create listed.
    void aCreateTheServerNeverGotReplacesNoOtherItem()
    {
        m_env.server->addRoute("POST", "/api/ciphers", [](const TestHttpRequest &) {
            TestHttpResponse lost = TestHttpResponse::empty(200);
            lost.drop = true;
            return lost;
        });
        createAndEdit(newLogin(QStringLiteral("Bank"), QStringLiteral("bob"), QStringLiteral("mine")),
                      [](VaultItem &item) { item.login->password = QStringLiteral("changed"); });
        QVERIFY(m_env.server->storedCiphers().isEmpty());
        const QJsonObject theirs{{"object", "cipherDetails"},
                                 {"id", kAnotherDevicesLogin},
                                 {"type", 1},
                                 {"name", encrypted(QStringLiteral("Shop"))},
                                 {"organizationId", QJsonValue::Null},
                                 {"folderId", QJsonValue::Null},
                                 {"favorite", false},
                                 {"reprompt", 0},
                                 {"revisionDate", "2024-09-01T00:00:00.000Z"},
                                 {"deletedDate", QJsonValue::Null},
                                 {"login", QJsonObject{{"username", encrypted(QStringLiteral("bob"))},
                                                       {"password", encrypted(QStringLiteral("theirs"))}}}};
        toEarlierForm();
        serveWith({theirs});
        m_env.server->clearRequests();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);

        QCOMPARE(m_env.server->count("PUT", "/api/ciphers"), 0);
        QCOMPARE(m_env.server->count("POST", "/api/ciphers"), 0);
        const std::optional<VaultItem> login = await(m_vault->decryptor().decryptFull(kAnotherDevicesLogin));
        QVERIFY(login);
        QCOMPARE(login->name, QStringLiteral("Shop"));
        QCOMPARE(login->login->password, std::optional<QString>(QStringLiteral("theirs")));
        QCOMPARE(namesOf(await(m_vault->serverSync().refusedWrites())), QStringList{"Bank"});
    }
};

OLVARIN_TEST_GUILESS(TestEditedLostCreates)
#include "tst_edited_lost_creates.moc"
