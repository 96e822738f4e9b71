/*
 * Saves vault items through the writer against a test server and checks three places afterwards:
 * the PUT body the server received, the decryptor's cache and the offline copy. Before each test a
 * sync loads the item-keys fixture, so items can be decrypted by id. A test then decrypts an item,
 * hands it to the writer, changed or not, and compares the results with the fixture.
 */
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/vault_api_client.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "support/await_task.h"
#include "support/json_look.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QJsonArray itemKeysCiphers()
{
    return ServerVaultEnv::fixtureObject("../item_keys/sync_item_keys.json")["ciphers"].toArray();
}

} // namespace

class TestVaultItemWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    // Owns the objects that the two pointers below borrow, so those are valid only between init
    // and cleanup.
    LooseServerVaultParts m_parts;
    VaultDecryptor *m_decryptor = nullptr;
    VaultItemWriter *m_writer = nullptr;

    // The last matching request counts when an id was saved more than once. With no PUT for the id
    // the result is an empty object.
    QJsonObject lastPut(const QString &id) const
    {
        const QList<TestHttpRequest> puts = m_env.server->matching("PUT", "/api/ciphers/" + id);
        return puts.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(puts.last().body).object();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        m_env.server->setSyncAnswer(ServerVaultEnv::fixture("../item_keys/sync_item_keys.json"));
        m_parts = m_env.newParts();
        m_decryptor = m_parts.decryptor.get();
        m_writer = m_parts.writer.get();
        // The sync answer has to be set before this runs, since the tests read the items that this
        // sync brings in.
        await(m_parts.sync->sync());
    }

    void cleanup()
    {
        // The parts were made by the environment, so they are released before it stops.
        m_parts = {};
        m_env.stop();
    }

    // An item saved as it was opened goes back as the server holds it: the same cipher strings,
    // what other clients keep in it, and the revision this client saw.
    void anUnchangedItemGoesBackAsItCame()
    {
        const QJsonArray ciphers = itemKeysCiphers();
        for (const QJsonValue &value : ciphers) {
            const QJsonObject stored = value.toObject();
            const QString id = look(stored, "id").toString();
            const std::optional<VaultItem> item = await(m_decryptor->decryptFull(id));
            QVERIFY(item);
            await(m_writer->saveItem(*item));
            const QJsonObject sent = lastPut(id);
            for (const char *key : {"name", "notes", "key", "passwordHistory"})
                QVERIFY2(look(sent, key) == look(stored, key), qPrintable(id + ": " + key));
            const QJsonObject storedLogin = look(stored, "login").toObject();
            const QJsonObject sentLogin = look(sent, "login").toObject();
            for (const char *key : {"username", "password", "totp", "fido2Credentials"})
                QVERIFY2(look(sentLogin, key) == look(storedLogin, key), qPrintable(id + ": login." + key));
            QCOMPARE(sent["lastKnownRevisionDate"], look(stored, "revisionDate"));
        }
    }

    // A save drops the decrypted item it made stale, and the offline copy shows the saved record.
    void aSaveReplacesTheItemEverywhereItIsKept()
    {
        const QString id = look(itemKeysCiphers().first().toObject(), "id").toString();
        VaultItem item = *await(m_decryptor->decryptFull(id));
        // Shows that something was cached before the save; otherwise the loop below could pass
        // because nothing had ever been kept.
        QVERIFY(!m_decryptor->cachedItems().isEmpty());
        item.notes = QStringLiteral("changed notes");
        await(m_writer->saveItem(item));
        for (const std::shared_ptr<const VaultItem> &cached : m_decryptor->cachedItems())
            QVERIFY(cached->id != id);
        const QJsonObject sent = lastPut(id);
        QVERIFY(look(sent, "notes") != look(itemKeysCiphers().first().toObject(), "notes"));
        const QJsonObject copy =
            QJsonDocument::fromJson(await(m_env.cache->loadRawSync(m_env.cache->owner()))->toUtf8()).object();
        // Without this flag, a copy that lacks the item would pass, as the comparison in the loop
        // would never run.
        bool found = false;
        for (const QJsonValue &cipher : copy["ciphers"].toArray()) {
            if (look(cipher.toObject(), "id").toString() == id) {
                // Both sides are encrypted, so the copy must hold the very string that was sent.
                QCOMPARE(look(cipher.toObject(), "notes"), sent["notes"]);
                found = true;
            }
        }
        QVERIFY(found);
    }
};

OLVARIN_TEST_GUILESS(TestVaultItemWriter)
#include "tst_vault_item_writer.moc"
