#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/storage/vault_cache_service.h"
#include "features/vault/data/server_vault_repository.h"
#include "support/fake_vault_server.h"
#include "support/test_http_server.h"
#include "support/vault_repository_env.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kDeliveredItem = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712"); // a personal login

// One item on the server as standard servers keep it: an update naming another revision than
// the item's current one is refused as out of date, an accepted one gives the item the next
// revision. Its n-th request (from 1) can be held until released, dropped without an answer, or
// both; a dropped request changes nothing.
struct ServedItem
{
    QString revision;
    int received = 0;
    QStringList revisionsNamed;  // by every request, in order
    QList<QJsonObject> accepted; // the records stored, in order
    QHash<int, std::shared_ptr<TestHttpHold>> holds;
    QSet<int> drops;

    TestHttpResponse answer(const TestHttpRequest &request)
    {
        const int n = ++received;
        QJsonObject record = request.json().object();
        revisionsNamed.append(record.take("lastKnownRevisionDate").toString());
        TestHttpResponse response;
        if (drops.contains(n)) {
            response.drop = true;
        } else if (revisionsNamed.last() != revision) {
            response = TestHttpResponse::json(400, R"({"message":"The client copy of this cipher is out of date.",)"
                                                   R"("object":"error"})");
        } else {
            accepted.append(record);
            revision = QStringLiteral("2025-03-01T00:00:%1.000Z").arg(n, 2, 10, QLatin1Char('0'));
            record.insert("object", "cipherDetails");
            record.insert("id", kDeliveredItem);
            record.insert("revisionDate", revision);
            response = TestHttpResponse::json(QJsonDocument(record));
        }
        response.hold = holds.value(n);
        return response;
    }
};

QString listedRevisionOf(const QString &id)
{
    const QJsonObject root = VaultRepositoryEnv::fixtureObject("sync_camel.json");
    for (const QJsonValue &v : root.value("ciphers").toArray())
        if (v.toObject().value("id").toString() == id)
            return v.toObject().value("revisionDate").toString();
    return {};
}

} // namespace

// An item's changes reach the server in the order they were made, each on the revision the one
// before it left, whether a save awaits its answer or a sync delivers what waited; none is lost
// or put back by another.
class TestOutboxDelivery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    VaultRepositoryEnv m_env;
    std::unique_ptr<ServerVaultRepository> m_repo;
    std::shared_ptr<ServedItem> m_served;

    QString nameIn(const QJsonObject &record) const
    {
        return await(m_env.crypto->decryptString(record.value("name").toString())).value_or(QStringLiteral("?"));
    }

    // The names the outbox holds for the item, waiting or refused.
    QStringList waitingNames() const
    {
        QStringList names;
        for (const QueuedWrite &write : await(m_env.cache->loadWriteQueue()))
            if (write.cipherId == kDeliveredItem)
                names.append(nameIn(write.payload));
        return names;
    }

    VaultItem itemNamed(const QString &name) const
    {
        std::optional<VaultItem> item = await(m_repo->decryptFull(kDeliveredItem));
        if (!item)
            qFatal("the item does not decrypt");
        item->name = name;
        return *item;
    }

    void serverDown()
    {
        m_env.server->goDown();
        QTest::qWait(150);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        m_env.server->setSyncAnswer(VaultRepositoryEnv::fixture("sync_camel.json"));
        m_served = std::make_shared<ServedItem>();
        m_served->revision = listedRevisionOf(kDeliveredItem);
        QVERIFY(!m_served->revision.isEmpty());
        m_env.server->addRoute("PUT", "/api/ciphers/" + kDeliveredItem,
                               [served = m_served](const TestHttpRequest &request) { return served->answer(request); });
        m_repo = m_env.newRepository();
        QVERIFY(!await(m_repo->sync()).isOffline);
    }

    void cleanup()
    {
        m_repo.reset();
        m_env.stop();
    }

    // Two saves of one item started together, as a favourite clicked while an edit is saved:
    // online both are delivered, the second on the revision the first's answer gave; with a
    // server that answers neither (the first's request held and then lost, the second's lost at
    // once) the outbox keeps the second, whichever request failed first.
    void savesOfOneItemGoInTheOrderMade_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("no answers") << false;
    }
    void savesOfOneItemGoInTheOrderMade()
    {
        QFETCH(bool, online);
        const QString listed = m_served->revision;
        auto hold = std::make_shared<TestHttpHold>();
        if (!online) {
            m_served->holds.insert(1, hold);
            m_served->drops = {1, 2, 3};
        }
        QCoro::Task<void> first = m_repo->saveCipher(itemNamed(QStringLiteral("first")));
        QCoro::Task<void> second = m_repo->saveCipher(itemNamed(QStringLiteral("second")));
        if (!online) {
            // The second is in the outbox: queued first, or queued when its request failed.
            QTRY_VERIFY_WITH_TIMEOUT(waitingNames().contains(QStringLiteral("second")), 60000);
            hold->release();
        }
        await(std::move(first));
        await(std::move(second));

        if (online) {
            // The second may take the first's place before it is sent; every request sent is
            // taken, none refused as out of date.
            QCOMPARE(m_served->accepted.size(), m_served->received);
            QCOMPARE(nameIn(m_served->accepted.last()), QStringLiteral("second"));
            QCOMPARE(m_served->revisionsNamed.first(), listed);
            QCOMPARE(await(m_env.cache->countPendingWrites()), 0);
        } else {
            QVERIFY(m_served->accepted.isEmpty());
            QCOMPARE(waitingNames(), QStringList{QStringLiteral("second")});
        }
    }

    // A change queued while the sync delivers the item's earlier one is neither dropped with the
    // earlier one's entry nor sent on the revision from before it.
    void aChangeQueuedDuringItsDeliveryGoesOutNext()
    {
        serverDown();
        await(m_repo->saveCipher(itemNamed(QStringLiteral("queued offline"))));
        QVERIFY(m_env.server->restart());
        auto hold = std::make_shared<TestHttpHold>();
        m_served->holds.insert(1, hold);
        QCoro::Task<SyncResult> syncing = m_repo->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);

        // The next change, queued as an offline save queues it, while the first is on its way.
        QJsonObject next = await(m_env.cache->loadWriteQueue()).first().payload;
        next.insert("name", await(m_env.crypto->encryptString(QStringLiteral("queued meanwhile"))));
        await(m_env.cache->enqueueWrite(kDeliveredItem, next));
        hold->release();
        QVERIFY(!await(std::move(syncing)).isOffline);
        if (await(m_env.cache->countPendingWrites()) > 0)
            await(m_repo->sync());

        QCOMPARE(await(m_env.cache->countPendingWrites()), 0);
        QVERIFY(await(m_repo->refusedWrites()).isEmpty());
        QCOMPARE(m_served->accepted.size(), 2);
        QCOMPARE(nameIn(m_served->accepted.last()), QStringLiteral("queued meanwhile"));
    }

    // An online save of an item whose earlier change still waits takes that change's place: the
    // earlier one is never sent after it and refused as out of date, to be offered back to the
    // user as a change from another device.
    void anOnlineSaveReplacesTheChangeWaiting()
    {
        serverDown();
        await(m_repo->saveCipher(itemNamed(QStringLiteral("queued offline"))));
        QVERIFY(m_env.server->restart());
        await(m_repo->saveCipher(itemNamed(QStringLiteral("saved online"))));
        await(m_repo->sync());

        QCOMPARE(m_served->received, 1);
        QCOMPARE(nameIn(m_served->accepted.last()), QStringLiteral("saved online"));
        QCOMPARE(await(m_env.cache->countPendingWrites()), 0);
        QVERIFY(await(m_repo->refusedWrites()).isEmpty());
    }

    // A save the server refuses fails with the server's words and its entry goes; a change
    // written over that entry while the request was out stays.
    void aRefusedSaveLeavesOnlyTheChangeAfterIt_data()
    {
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("alone") << false;
        QTest::newRow("changed meanwhile") << true;
    }
    void aRefusedSaveLeavesOnlyTheChangeAfterIt()
    {
        QFETCH(bool, changedMeanwhile);
        m_served->revision = QStringLiteral("2025-01-01T00:00:00.000Z"); // changed on another device
        auto hold = std::make_shared<TestHttpHold>();
        m_served->holds.insert(1, hold);
        QCoro::Task<void> saving = m_repo->saveCipher(itemNamed(QStringLiteral("refused")));
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);
        if (changedMeanwhile) {
            QJsonObject next = await(m_env.cache->loadWriteQueue()).first().payload;
            next.insert("name", await(m_env.crypto->encryptString(QStringLiteral("changed meanwhile"))));
            await(m_env.cache->enqueueWrite(kDeliveredItem, next));
        }
        hold->release();
        try {
            await(std::move(saving));
            QFAIL("the save was not refused");
        } catch (const HttpException &e) {
            QCOMPARE(e.status(), 400);
        }
        QCOMPARE(waitingNames(), changedMeanwhile ? QStringList{QStringLiteral("changed meanwhile")} : QStringList());
    }
};

OLVARIN_TEST_GUILESS(TestOutboxDelivery)
#include "tst_outbox_delivery.moc"
