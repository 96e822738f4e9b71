// Every request of the server vault belongs to the account and the session it started in. One
// that ends after a sign-out and another account's sign-in files nothing under that account (its
// offline copy, its outbox, its key) and sends nothing more; one answered after a lock puts
// nothing back into the caches the lock emptied.

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "support/fake_vault_server.h"
#include "support/test_http_server.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPersonalLogin = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712"); // a personal login
const QString kOtherItem = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7");     // another item of A's
const QString kNewId = QStringLiteral("5b0e3c1a-0f4e-4d6c-9a51-7d1c2f00a001"); // what the server names a new one
const QString kNewRevision = QStringLiteral("2025-04-01T10:00:00.000Z");
const QString kTokenA = QStringLiteral("access-0");
const QString kTokenB = QStringLiteral("access-B");

QByteArray bearer(const QString &token)
{
    return "Bearer " + token.toUtf8();
}

// How a request of the test's routes is answered: held until released, and then perhaps
// dropped without an answer, from its `from`-th one on (1 = the first).
struct HeldAnswers
{
    std::shared_ptr<TestHttpHold> hold;
    bool drop = false;
    int from = 1;
    int received = 0;
    QList<QByteArray> bearers; // of every request, in order
    QList<QJsonObject> bodies;

    TestHttpResponse answer(const TestHttpRequest &request, TestHttpResponse response)
    {
        ++received;
        bearers.append(request.header("authorization"));
        bodies.append(request.json().object());
        if (received >= from && hold) {
            response.hold = hold;
            response.drop = drop;
        }
        return response;
    }
};

// A saved or created record as standard servers answer and list it: with its id and revision.
QJsonObject asServerHasIt(QJsonObject record, const QString &id, const char *object)
{
    record.remove("lastKnownRevisionDate");
    record.insert("object", QString::fromLatin1(object));
    record.insert("id", id);
    record.insert("revisionDate", kNewRevision);
    return record;
}

TestHttpResponse recordAnswer(const TestHttpRequest &request, const QString &id, const char *object)
{
    return TestHttpResponse::json(QJsonDocument(asServerHasIt(request.json().object(), id, object)));
}

int ciphersIn(const std::optional<QString> &copy)
{
    return copy ? QJsonDocument::fromJson(copy->toUtf8()).object().value("ciphers").toArray().size() : 0;
}

QString codeOfFailure(QCoro::Task<void> &&task)
{
    try {
        await(std::move(task));
    } catch (const CodedException &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestRequestsKeepTheirAccount : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;
    HeldAnswers m_syncs;  // A's GET /api/sync
    HeldAnswers m_writes; // PUT of A's items, POST of new items and folders
    CacheOwner m_ownerA;
    // What A's sync lists beside the vault of the fixture.
    QJsonArray m_moreCiphers;
    QJsonArray m_moreFolders;

    QString nameIn(const QJsonObject &record) const
    {
        return await(m_env.crypto->decryptString(record.value("name").toString())).value_or(QStringLiteral("?"));
    }

    VaultItem itemNamed(const QString &id, const QString &name) const
    {
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(id));
        if (!item)
            qFatal("the item does not decrypt");
        item->name = name;
        return *item;
    }

    // The answers of A's vault and of B's, which is empty, told apart by the token.
    TestHttpResponse syncAnswer(const TestHttpRequest &request)
    {
        QJsonObject answer = ServerVaultEnv::fixtureObject("sync_camel.json");
        if (request.header("authorization") != bearer(kTokenA)) {
            for (const char *list : {"ciphers", "folders", "collections"})
                answer.insert(list, QJsonArray());
            return TestHttpResponse::json(QJsonDocument(answer));
        }
        QJsonArray ciphers = answer.value("ciphers").toArray();
        for (const QJsonValue &c : std::as_const(m_moreCiphers))
            ciphers.append(c);
        answer.insert("ciphers", ciphers);
        QJsonArray folders = answer.value("folders").toArray();
        for (const QJsonValue &f : std::as_const(m_moreFolders))
            folders.append(f);
        answer.insert("folders", folders);
        return m_syncs.answer(request, TestHttpResponse::json(QJsonDocument(answer)));
    }

    // As the sign-out does it: the account's use of the store ends before its tokens go, and the
    // session's decrypted caches are emptied.
    void signOut()
    {
        await(m_env.cache->endOwner());
        await(m_env.storage->deleteTokens());
        m_vault->decryptor().clearDecrypted();
    }

    // A sign-in: the account's e-mail and tokens stored, then its first sync.
    bool signIn(const QString &email, const QString &token)
    {
        await(m_env.storage->saveUserEmail(email));
        await(m_env.storage->saveTokens(token, QStringLiteral("refresh-") + token));
        return !await(m_vault->serverSync().sync()).isOffline;
    }

    // What B's offline store holds: rows of its vault (empty on the server), changes queued.
    void verifyNothingOfAInB()
    {
        const CacheOwner ownerB = m_env.cache->owner();
        QVERIFY(ownerB != m_ownerA);
        QCOMPARE(ciphersIn(await(m_env.cache->loadRawSync(ownerB))), 0);
        QVERIFY(await(m_env.cache->loadWriteQueue(ownerB)).isEmpty());
    }

    void verifyOnlyAsTokenSent()
    {
        for (const QByteArray &sent : std::as_const(m_writes.bearers))
            QCOMPARE(sent, bearer(kTokenA));
        for (const QByteArray &sent : std::as_const(m_syncs.bearers))
            QCOMPARE(sent, bearer(kTokenA));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        m_syncs = {};
        m_writes = {};
        m_moreCiphers = {};
        m_moreFolders = {};
        m_env.server->setValidAccessTokens({kTokenA, kTokenB});
        m_env.server->addRoute("GET", "/api/sync", [this](const TestHttpRequest &r) { return syncAnswer(r); });
        for (const QString &id : {kPersonalLogin, kOtherItem}) {
            m_env.server->addRoute("PUT", "/api/ciphers/" + id, [this, id](const TestHttpRequest &r) {
                return m_writes.answer(r, recordAnswer(r, id, "cipherDetails"));
            });
        }
        m_env.server->addRoute("POST", "/api/ciphers", [this](const TestHttpRequest &r) {
            return m_writes.answer(r, recordAnswer(r, kNewId, "cipherDetails"));
        });
        m_env.server->addRoute("POST", "/api/folders", [this](const TestHttpRequest &r) {
            return m_writes.answer(r, recordAnswer(r, kNewId, "folder"));
        });
        await(m_env.storage->saveUserEmail(QStringLiteral("a@example.com")));
        m_vault = m_env.newServerVault();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        m_ownerA = m_env.cache->owner();
        m_syncs = {};
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // A save or create of A's answered, or lost, after A signed out and B signed in: nothing of
    // it lands in B's offline copy or outbox, and A finds its change again at its next sign-in.
    void aLateWriteIsFiledUnderNoOtherAccount_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("answered");
        QTest::newRow("save answered") << false << true;
        QTest::newRow("save unanswered") << false << false;
        QTest::newRow("create unanswered") << true << false;
    }
    void aLateWriteIsFiledUnderNoOtherAccount()
    {
        QFETCH(bool, create);
        QFETCH(bool, answered);
        m_writes.hold = std::make_shared<TestHttpHold>();
        m_writes.drop = !answered;
        const QString name = QStringLiteral("A's change, made before the sign-out");
        QCoro::Task<void> writing = create ? discard(m_vault->writer().createItem(VaultItem{.name = name}))
                                           : m_vault->writer().saveItem(itemNamed(kPersonalLogin, name));
        QTRY_COMPARE_WITH_TIMEOUT(m_writes.received, 1, 60000);

        signOut();
        QVERIFY(signIn(QStringLiteral("b@example.com"), kTokenB));
        m_writes.hold->release();
        codeOfFailure(std::move(writing));

        verifyNothingOfAInB();
        verifyOnlyAsTokenSent();

        // A, signed in again, still has its change: sent once more, or settled as the server's.
        if (create)
            return;
        m_writes.hold.reset();
        signOut();
        QVERIFY(signIn(QStringLiteral("a@example.com"), kTokenA));
        QCOMPARE(m_env.cache->owner().tag, m_ownerA.tag);
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QCOMPARE(nameIn(m_writes.bodies.last()), name);
        verifyOnlyAsTokenSent();
    }

    // A save or sync of A's that starts while the sign-out waits for the store, before A's tokens
    // go, finds A's sign-in ended: it sends nothing, and the store does not take A back.
    void aRequestStartedWhileSigningOutIsRefused_data()
    {
        QTest::addColumn<bool>("bySync");
        QTest::newRow("save") << false;
        QTest::newRow("sync") << true;
    }
    void aRequestStartedWhileSigningOutIsRefused()
    {
        QFETCH(bool, bySync);
        const VaultItem item = itemNamed(kPersonalLogin, QStringLiteral("saved while signing out"));
        await(m_env.cache->endOwner());
        QCoro::Task<void> request = bySync ? discard(m_vault->serverSync().sync()) : m_vault->writer().saveItem(item);
        QCOMPARE(codeOfFailure(std::move(request)), kSessionEndedCode);
        QVERIFY(!m_env.cache->holds(m_ownerA));
        await(m_env.storage->deleteTokens());
        m_vault->decryptor().clearDecrypted();

        QCOMPARE(m_writes.received, 0);
        QCOMPARE(m_syncs.received, 0);
        QVERIFY(signIn(QStringLiteral("b@example.com"), kTokenB));
        verifyNothingOfAInB();
        verifyOnlyAsTokenSent();
    }

    // A's sync answered after A signed out and B signed in stores neither A's key nor A's vault
    // in B's place.
    void aLateSyncReplacesNothingOfAnother()
    {
        m_syncs.hold = std::make_shared<TestHttpHold>();
        QCoro::Task<SyncResult> syncing = m_vault->serverSync().sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_syncs.received, 1, 60000);

        signOut();
        QVERIFY(signIn(QStringLiteral("b@example.com"), kTokenB));
        const QString keyOfB = QStringLiteral("B's protected key");
        await(m_env.storage->saveVaultProfileKey(keyOfB));
        m_syncs.hold->release();
        QVERIFY_THROWS_EXCEPTION(std::exception, await(std::move(syncing)));

        verifyNothingOfAInB();
        QCOMPARE(await(m_env.storage->getVaultProfileKey()).value_or(QString()), keyOfB);
    }

    // A delivery of A's under way across the sign-out and B's sign-in: what it sent settles
    // nowhere, and what was to follow it is not sent, with A's token or B's.
    void aDeliveryEndsWithItsAccount_data()
    {
        QTest::addColumn<bool>("bySync");
        QTest::newRow("two saves of one item") << false;
        QTest::newRow("a sync delivering the outbox") << true;
    }
    void aDeliveryEndsWithItsAccount()
    {
        QFETCH(bool, bySync);
        m_writes.hold = std::make_shared<TestHttpHold>();
        std::optional<QCoro::Task<void>> first;
        std::optional<QCoro::Task<void>> second;
        if (bySync) {
            // Two changes waiting, as offline saves leave them.
            for (const QString &id : {kPersonalLogin, kOtherItem}) {
                const VaultItem item = itemNamed(id, QStringLiteral("queued offline"));
                m_env.server->goDown();
                QTest::qWait(150);
                await(m_vault->writer().saveItem(item));
                QVERIFY(m_env.server->restart());
            }
            QCOMPARE(await(m_env.cache->countPendingWrites(m_ownerA)), 2);
            m_writes = {};
            m_writes.hold = std::make_shared<TestHttpHold>();
            first.emplace(discard(m_vault->serverSync().sync()));
        } else {
            first.emplace(m_vault->writer().saveItem(itemNamed(kPersonalLogin, QStringLiteral("first"))));
            second.emplace(m_vault->writer().saveItem(itemNamed(kPersonalLogin, QStringLiteral("second"))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_writes.received, 1, 60000);

        signOut();
        QVERIFY(signIn(QStringLiteral("b@example.com"), kTokenB));
        m_writes.hold->release();
        codeOfFailure(std::move(*first));
        if (second)
            QCOMPARE(codeOfFailure(std::move(*second)), kSessionEndedCode);

        QCOMPARE(m_writes.received, 1);
        verifyNothingOfAInB();
        verifyOnlyAsTokenSent();
    }

    // A folder or item created while its answer is on the way, answered after a lock and an
    // unlock: the session that made it has ended, and its copy never takes the place of the one
    // the next sync decrypts (here the server's, renamed on another device meanwhile).
    void aWriteAnsweredAfterALockRefillsNothing_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << true;
        QTest::newRow("item") << false;
    }
    void aWriteAnsweredAfterALockRefillsNothing()
    {
        QFETCH(bool, folder);
        m_writes.hold = std::make_shared<TestHttpHold>();
        const QString made = QStringLiteral("Made before the lock");
        QCoro::Task<void> writing = folder ? discard(m_vault->writer().createFolder(made))
                                           : discard(m_vault->writer().createItem(VaultItem{.name = made}));
        QTRY_COMPARE_WITH_TIMEOUT(m_writes.received, 1, 60000);

        // The lock empties what was decrypted and drops the keys; the unlock's sync starts the
        // next session.
        m_vault->decryptor().clearDecrypted();
        m_env.crypto->clearKeys();
        m_env.crypto->setMasterKey(SecureBytes::fromByteArray(
            QByteArray::fromBase64(ServerVaultEnv::fixtureObject("keys.json")["masterKey"].toString().toLatin1())));
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        m_writes.hold->release();
        await(std::move(writing));

        QJsonObject listed = asServerHasIt(m_writes.bodies.first(), kNewId, folder ? "folder" : "cipherDetails");
        const QString renamed = QStringLiteral("Renamed on another device");
        listed.insert("name", await(m_env.crypto->encryptString(renamed)));
        (folder ? m_moreFolders : m_moreCiphers).append(listed);
        const SyncResult synced = await(m_vault->serverSync().sync());
        QString shown;
        if (folder) {
            for (const VaultFolder &f : synced.folders)
                if (f.id == kNewId)
                    shown = f.name;
        } else {
            for (const VaultItemShell &s : synced.shells)
                if (s.id == kNewId)
                    shown = s.name;
        }
        QCOMPARE(shown, renamed);
    }
};

OLVARIN_TEST(TestRequestsKeepTheirAccount)
#include "tst_requests_keep_their_account.moc"
