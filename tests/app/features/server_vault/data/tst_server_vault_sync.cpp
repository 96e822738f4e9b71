#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "support/await_task.h"
#include "support/json_look.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

} // namespace

class TestServerVaultSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    LooseServerVaultParts m_parts;
    VaultDecryptor *m_decryptor = nullptr;
    ServerVaultSync *m_store = nullptr;

    void newStore()
    {
        m_parts = m_env.newParts();
        m_decryptor = m_parts.decryptor.get();
        m_store = m_parts.sync.get();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        newStore();
    }

    void cleanup()
    {
        m_parts = {};
        m_env.stop();
    }

    // The answer is read once: the offline copy is the answer as received, and the records the
    // decryptor keeps give the writes what other clients stored in the items.
    void theAnswerIsKeptAsReceivedAndReadOnce()
    {
        const QByteArray answer = ServerVaultEnv::fixture("../item_keys/sync_item_keys.json");
        m_env.server->setSyncAnswer(answer);
        const SyncResult synced = await(m_store->sync());
        QVERIFY(!synced.isOffline);
        // Kept as rows: the answer again, lists without rows left out.
        QJsonObject received = QJsonDocument::fromJson(answer).object();
        for (const QString &list :
             {QStringLiteral("ciphers"), QStringLiteral("folders"), QStringLiteral("collections")})
            if (received.value(list).toArray().isEmpty())
                received.remove(list);
        QCOMPARE(QJsonDocument::fromJson(await(m_env.cache->loadRawSync(m_env.cache->owner()))->toUtf8()).object(),
                 received);
        const QJsonArray ciphers = QJsonDocument::fromJson(answer).object()["ciphers"].toArray();
        QCOMPARE(synced.shells.size(), ciphers.size());
        int carried = 0;
        for (const QJsonValue &value : ciphers) {
            const QJsonObject sent = value.toObject();
            const QJsonObject kept = m_decryptor->rawItems().storedItem(look(sent, "id").toString());
            QCOMPARE(look(kept, "passwordHistory"), look(sent, "passwordHistory"));
            QCOMPARE(look(look(kept, "login").toObject(), "fido2Credentials"),
                     look(look(sent, "login").toObject(), "fido2Credentials"));
            QCOMPARE(look(kept, "key"), look(sent, "key"));
            carried += !look(sent, "passwordHistory").isUndefined();
        }
        QVERIFY(carried > 0);
    }

    // The names of an answer are decrypted while its rows are written, but a sync whose rows
    // cannot be written fails with nothing of its answer taken in: the items stay those of the
    // last answer stored.
    void aSyncWhoseRowsCannotBeWrittenTakesNothingIn()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is needed to make the store refuse its writes");
        await(m_store->sync());
        const QString before =
            look(ServerVaultEnv::fixtureObject("sync_camel.json")["ciphers"][0].toObject(), "id").toString();
        QVERIFY(!m_decryptor->rawItems().storedItem(before).isEmpty());
        QProcess refuse;
        refuse.start(QStringLiteral("sqlite3"),
                     {VaultCacheService::databasePath(),
                      QStringLiteral("CREATE TRIGGER refuse_new BEFORE INSERT ON rows BEGIN SELECT RAISE(ABORT, "
                                     "'refused'); END; CREATE TRIGGER refuse_changed BEFORE UPDATE ON rows BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END;")});
        QVERIFY(refuse.waitForFinished(60000));
        QCOMPARE(refuse.exitCode(), 0);

        const QByteArray answer = ServerVaultEnv::fixture("../item_keys/sync_item_keys.json");
        m_env.server->setSyncAnswer(answer);
        QVERIFY_THROWS_EXCEPTION(std::exception, await(m_store->sync()));
        QVERIFY(!m_decryptor->rawItems().storedItem(before).isEmpty());
        for (const QJsonValue &item : QJsonDocument::fromJson(answer).object()["ciphers"].toArray())
            QVERIFY(m_decryptor->rawItems().storedItem(look(item.toObject(), "id").toString()).isEmpty());
    }

    // An offline copy of either spelling, as older versions stored it, still opens, with the names
    // the server's answer gave.
    void offlineCopiesOfEitherSpellingOpen_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::newRow("camelCase") << "sync_camel.json";
        QTest::newRow("PascalCase") << "sync_pascal.json";
    }
    void offlineCopiesOfEitherSpellingOpen()
    {
        QFETCH(QString, copy);
        const SyncResult online = await(m_store->sync());
        await(m_env.cache->saveRawSync(m_env.cache->owner(), QString::fromUtf8(ServerVaultEnv::fixture(copy))));
        m_env.server->goDown();
        newStore();
        const SyncResult offline = await(m_store->sync());
        QVERIFY(offline.isOffline);
        QCOMPARE(offline.shells.size(), online.shells.size());
        for (qsizetype i = 0; i < online.shells.size(); ++i)
            QCOMPARE(offline.shells.at(i).name, online.shells.at(i).name);
        QCOMPARE(offline.folders.size(), online.folders.size());
    }

    // The queue goes out before the fetch, so that the answer shows the change; creates whose
    // answer was lost are not sent again but settled by the answer: listed ones leave the queue,
    // the others wait for the user as refused writes.
    void theQueueIsSettledAroundTheFetch()
    {
        await(m_store->sync());
        const QJsonObject listed = ServerVaultEnv::fixtureObject("sync_camel.json")["ciphers"][1].toObject();
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), listed["id"].toString(),
                                        QByteArray(R"({"type":1,"name":"2.updated"})")));
        await(m_env.cache->enqueueWrite(
            m_env.cache->owner(), "unconfirmed-listed",
            QJsonDocument(QJsonObject{{"name", listed["name"]}}).toJson(QJsonDocument::Compact), "create"));
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), "unconfirmed-lost",
                                        QByteArray(R"({"name":"2.never-listed"})"), "create"));
        m_env.server->clearRequests();

        await(m_store->sync());
        QStringList requests;
        for (const TestHttpRequest &request : m_env.server->requests())
            requests << request.method + ' ' + request.path;
        QCOMPARE(requests, QStringList({"PUT /api/ciphers/" + listed["id"].toString(), "GET /api/sync"}));
        const QList<RefusedWrite> refused = await(m_store->refusedWrites());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().itemId, QStringLiteral("unconfirmed-lost"));
        QCOMPARE(refused.first().reason, RefusedWrite::Reason::NotSaved);
        QCOMPARE(await(m_env.cache->loadWriteQueue(m_env.cache->owner())).size(), 1);
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultSync)
#include "tst_server_vault_sync.moc"
