#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "core/network/http_exception.h"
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

const QString kDeliveredItem = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712"); // a personal login

// One item on the server as standard servers keep it: an update naming another revision than
// the item's current one is refused as out of date, an accepted one or a restore gives the item
// the next revision; it is moved to the trash, restored and deleted by its own routes. Its n-th request
// (from 1, of every route) can be held until released, dropped without an answer, or both; a
// dropped request changes nothing.
struct ServedItem
{
    QString revision;
    int received = 0;
    QStringList revisionsNamed;  // by every update, in order
    QList<QJsonObject> accepted; // the records stored, in order
    QHash<int, std::shared_ptr<TestHttpHold>> holds;
    QSet<int> drops;
    QStringList routes; // of every request, in order: "update", "trash", "restore", "delete", "attachment"
    bool trashed = false;
    bool deleted = false;
    // A request came while the answer to an earlier one was still held: the item's changes
    // were not sent one after the other.
    bool overtook = false;

    void receive(const QString &route)
    {
        ++received;
        routes.append(route);
        for (auto it = holds.cbegin(); it != holds.cend(); ++it)
            if (it.key() < received && !it.value()->isReleased())
                overtook = true;
    }

    TestHttpResponse answerFate(const QString &route)
    {
        receive(route);
        const int n = received;
        TestHttpResponse response = TestHttpResponse::empty(200);
        if (drops.contains(n)) {
            response.drop = true;
        } else if (route == QLatin1String("restore")) {
            trashed = false;
            revision = QStringLiteral("2025-03-01T00:00:%1.000Z").arg(n, 2, 10, QLatin1Char('0'));
            response = TestHttpResponse::json(QJsonDocument(
                QJsonObject{{"object", "cipherDetails"}, {"id", kDeliveredItem}, {"revisionDate", revision}}));
        } else {
            (route == QLatin1String("trash") ? trashed : deleted) = true;
        }
        response.hold = holds.value(n);
        return response;
    }

    // An attachment added: standard servers answer with the item, its revision moved on.
    TestHttpResponse answerAttachment()
    {
        receive(QStringLiteral("attachment"));
        const int n = received;
        TestHttpResponse response;
        if (drops.contains(n)) {
            response.drop = true;
        } else {
            revision = QStringLiteral("2025-03-01T00:00:%1.000Z").arg(n, 2, 10, QLatin1Char('0'));
            response = TestHttpResponse::json(QJsonDocument(
                QJsonObject{{"object", "cipherDetails"}, {"id", kDeliveredItem}, {"revisionDate", revision}}));
        }
        response.hold = holds.value(n);
        return response;
    }

    TestHttpResponse answer(const TestHttpRequest &request)
    {
        receive(QStringLiteral("update"));
        const int n = received;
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
    const QJsonObject root = ServerVaultEnv::fixtureObject("sync_camel.json");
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
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;
    std::shared_ptr<ServedItem> m_served;

    QString nameIn(const QJsonObject &record) const
    {
        return await(m_env.crypto->decryptString(record.value("name").toString())).value_or(QStringLiteral("?"));
    }

    // The names the outbox holds for the item, waiting or refused.
    QStringList waitingNames() const
    {
        QStringList names;
        for (const QueuedWrite &write : await(m_env.cache->loadWriteQueue(m_env.cache->owner())))
            if (write.cipherId == kDeliveredItem)
                names.append(nameIn(write.payload));
        return names;
    }

    VaultItem itemNamed(const QString &name) const
    {
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kDeliveredItem));
        if (!item)
            qFatal("the item does not decrypt");
        item->name = name;
        return *item;
    }

    // One change of the item, as the vault page starts it: "edit" (a save naming the item "edit"),
    // "trash", "restore", "delete" or "attachment" (a file added).
    QCoro::Task<void> change(const QString &kind)
    {
        if (kind == QLatin1String("attachment"))
            return m_vault->writer().uploadAttachment(kDeliveredItem, QByteArray("file contents"),
                                                      QStringLiteral("note.txt"));
        if (kind == QLatin1String("trash"))
            return m_vault->writer().softDeleteItem(kDeliveredItem);
        if (kind == QLatin1String("restore"))
            return m_vault->writer().restoreItem(kDeliveredItem);
        if (kind == QLatin1String("delete"))
            return m_vault->writer().permanentDeleteItem(kDeliveredItem);
        return m_vault->writer().saveItem(itemNamed(kind));
    }

    // The item's entries still in the outbox, by kind.
    QStringList waitingKinds() const
    {
        QStringList kinds;
        for (const QueuedWrite &write : await(m_env.cache->loadWriteQueue(m_env.cache->owner())))
            if (write.cipherId == kDeliveredItem)
                kinds.append(write.action);
        return kinds;
    }

    // Gives a second request every chance to arrive while the first is held: it would, were the
    // item's changes not sent in turn. Nothing here waits for a right behaviour.
    void letASecondRequestArrive()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);
        QTest::qWait(300);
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
        m_env.server->setSyncAnswer(ServerVaultEnv::fixture("sync_camel.json"));
        m_served = std::make_shared<ServedItem>();
        m_served->revision = listedRevisionOf(kDeliveredItem);
        QVERIFY(!m_served->revision.isEmpty());
        m_env.server->addRoute("PUT", "/api/ciphers/" + kDeliveredItem,
                               [served = m_served](const TestHttpRequest &request) { return served->answer(request); });
        m_env.server->addRoute("PUT", "/api/ciphers/" + kDeliveredItem + "/delete",
                               [served = m_served](const TestHttpRequest &) { return served->answerFate("trash"); });
        m_env.server->addRoute("PUT", "/api/ciphers/" + kDeliveredItem + "/restore",
                               [served = m_served](const TestHttpRequest &) { return served->answerFate("restore"); });
        m_env.server->addRoute("POST", "/api/ciphers/" + kDeliveredItem + "/attachment",
                               [served = m_served](const TestHttpRequest &) { return served->answerAttachment(); });
        m_env.server->addRoute("DELETE", "/api/ciphers/" + kDeliveredItem,
                               [served = m_served](const TestHttpRequest &) { return served->answerFate("delete"); });
        m_vault = m_env.newServerVault();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // Two saves of one item started together, as a favourite clicked while an edit is saved:
    // online both are delivered, the second on the revision the first's answer gave; with a
    // server that answers neither (the first's request held and then lost, the second's lost at
    // once) the outbox keeps the second last, whichever request failed first: in place of the
    // first not sent yet, or behind the first that went out.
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
        QCoro::Task<void> first = m_vault->writer().saveItem(itemNamed(QStringLiteral("first")));
        QCoro::Task<void> second = m_vault->writer().saveItem(itemNamed(QStringLiteral("second")));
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
            QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        } else {
            QVERIFY(m_served->accepted.isEmpty());
            const QStringList waiting = waitingNames();
            QVERIFY2(waiting == QStringList{QStringLiteral("second")}
                         || waiting == (QStringList{QStringLiteral("first"), QStringLiteral("second")}),
                     qPrintable(waiting.join(u',')));
        }
    }

    // A change queued while the sync delivers the item's earlier one is neither dropped with the
    // earlier one's entry nor sent on the revision from before it.
    void aChangeQueuedDuringItsDeliveryGoesOutNext()
    {
        serverDown();
        await(m_vault->writer().saveItem(itemNamed(QStringLiteral("queued offline"))));
        QVERIFY(m_env.server->restart());
        auto hold = std::make_shared<TestHttpHold>();
        m_served->holds.insert(1, hold);
        QCoro::Task<SyncResult> syncing = m_vault->serverSync().sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);

        // The next change, queued as an offline save queues it, while the first is on its way.
        QJsonObject next = await(m_env.cache->loadWriteQueue(m_env.cache->owner())).first().payload;
        next.insert("name", await(m_env.crypto->encryptString(QStringLiteral("queued meanwhile"))));
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), kDeliveredItem, next));
        hold->release();
        QVERIFY(!await(std::move(syncing)).isOffline);
        if (await(m_env.cache->countPendingWrites(m_env.cache->owner())) > 0)
            await(m_vault->serverSync().sync());

        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QCOMPARE(m_served->accepted.size(), 2);
        QCOMPARE(nameIn(m_served->accepted.last()), QStringLiteral("queued meanwhile"));
    }

    // An online save of an item whose earlier change still waits takes that change's place: the
    // earlier one is never sent after it and refused as out of date, to be offered back to the
    // user as a change from another device.
    void anOnlineSaveReplacesTheChangeWaiting()
    {
        serverDown();
        await(m_vault->writer().saveItem(itemNamed(QStringLiteral("queued offline"))));
        QVERIFY(m_env.server->restart());
        await(m_vault->writer().saveItem(itemNamed(QStringLiteral("saved online"))));
        await(m_vault->serverSync().sync());

        QCOMPARE(m_served->received, 1);
        QCOMPARE(nameIn(m_served->accepted.last()), QStringLiteral("saved online"));
        QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 0);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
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
        QCoro::Task<void> saving = m_vault->writer().saveItem(itemNamed(QStringLiteral("refused")));
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);
        if (changedMeanwhile) {
            QJsonObject next = await(m_env.cache->loadWriteQueue(m_env.cache->owner())).first().payload;
            next.insert("name", await(m_env.crypto->encryptString(QStringLiteral("changed meanwhile"))));
            await(m_env.cache->enqueueWrite(m_env.cache->owner(), kDeliveredItem, next));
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
    // Two changes of one item started without awaiting each other (a move to the trash clicked
    // while an edit is saved, a restore while the move is out) go to the server one after the
    // other, in the order made. The server refusing the first refuses that one alone, and so
    // does a lost answer to a change not kept for later; an edit whose answer never comes is kept
    // for the next sync, and a second change that is not kept for later fails unsent instead of
    // overtaking it. No entry outlives its change.
    void changesOfOneItemGoOneAfterTheOther_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("firstAnswer"); // "ok", "refused" or "lost"
        QTest::addColumn<QStringList>("routes");  // what reached the server, in order
        QTest::addColumn<QStringList>("waiting"); // the item's entries left
        QTest::addColumn<bool>("secondFails");
        const QStringList none;
        QTest::newRow("edit, trash") << "edit"
                                     << "trash"
                                     << "ok" << QStringList{"update", "trash"} << none << false;
        QTest::newRow("trash, restore") << "trash"
                                        << "restore"
                                        << "ok" << QStringList{"trash", "restore"} << none << false;
        QTest::newRow("edit, delete") << "edit"
                                      << "delete"
                                      << "ok" << QStringList{"update", "delete"} << none << false;
        QTest::newRow("edit refused, trash") << "edit"
                                             << "trash"
                                             << "refused" << QStringList{"update", "trash"} << none << false;
        QTest::newRow("edit lost, trash") << "edit"
                                          << "trash"
                                          << "lost" << QStringList{"update"} << QStringList{"update"} << true;
        // The server may have carried the lost trash out: it waits for the next sync to tell, and
        // the restore behind it is not sent on a state the server may not have.
        QTest::newRow("trash lost, restore") << "trash"
                                             << "restore"
                                             << "lost" << QStringList{"trash"} << QStringList{"trash"} << true;
        QTest::newRow("restore, edit") << "restore"
                                       << "edit"
                                       << "ok" << QStringList{"restore", "update"} << none << false;
        QTest::newRow("edit, attachment") << "edit"
                                          << "attachment"
                                          << "ok" << QStringList{"update", "attachment"} << none << false;
        QTest::newRow("edit lost, attachment") << "edit"
                                               << "attachment"
                                               << "lost" << QStringList{"update"} << QStringList{"update"} << true;
        QTest::newRow("trash, attachment") << "trash"
                                           << "attachment"
                                           << "ok" << QStringList{"trash", "attachment"} << none << false;
    }
    void changesOfOneItemGoOneAfterTheOther()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, firstAnswer);
        QFETCH(QStringList, routes);
        QFETCH(QStringList, waiting);
        QFETCH(bool, secondFails);
        if (firstAnswer == QLatin1String("refused"))
            m_served->revision = QStringLiteral("2025-01-01T00:00:00.000Z"); // changed on another device
        if (firstAnswer == QLatin1String("lost"))
            m_served->drops.insert(1);
        auto hold = std::make_shared<TestHttpHold>();
        m_served->holds.insert(1, hold);

        QCoro::Task<void> firstChange = change(first);
        QCoro::Task<void> secondChange = change(second);
        letASecondRequestArrive();
        hold->release();
        bool firstFailed = false;
        try {
            await(std::move(firstChange));
        } catch (const std::exception &) {
            firstFailed = true;
        }
        bool secondFailed = false;
        try {
            await(std::move(secondChange));
        } catch (const std::exception &) {
            secondFailed = true;
        }

        QVERIFY2(!m_served->overtook, "the second change went out before the first was answered");
        QCOMPARE(m_served->routes, routes);
        QCOMPARE(firstFailed, firstAnswer == QLatin1String("refused") || (first != "edit" && firstAnswer == "lost"));
        QCOMPARE(secondFailed, secondFails);
        QCOMPARE(waitingKinds(), waiting);
    }

    // A move to the trash while a sync delivers the item's edit made offline waits for that
    // edit's answer; both reach the server in the order made and leave nothing behind.
    void aChangeMadeDuringASlowDeliveryFollowsIt()
    {
        serverDown();
        await(m_vault->writer().saveItem(itemNamed(QStringLiteral("queued offline"))));
        QVERIFY(m_env.server->restart());
        auto hold = std::make_shared<TestHttpHold>();
        m_served->holds.insert(1, hold);
        QCoro::Task<SyncResult> syncing = m_vault->serverSync().sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received, 1, 60000);

        QCoro::Task<void> trashing = m_vault->writer().softDeleteItem(kDeliveredItem);
        letASecondRequestArrive();
        hold->release();
        await(std::move(trashing));
        QVERIFY(!await(std::move(syncing)).isOffline);

        QVERIFY2(!m_served->overtook, "the move to the trash went out before the edit was answered");
        QCOMPARE(m_served->routes, (QStringList{"update", "trash"}));
        QVERIFY(m_served->trashed);
        QCOMPARE(waitingKinds(), QStringList());
    }

    // An edit kept for later goes before a later move of the item to the trash, restore or
    // deletion, which is not kept: out of reach it fails and leaves no entry, the edit stays
    // queued; with the server back it goes after the edit.
    void aChangeNotKeptFollowsTheEditKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("serverBack");
        for (const char *kind : {"trash", "restore", "delete"}) {
            QTest::addRow("%s, server away", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, server back", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void aChangeNotKeptFollowsTheEditKept()
    {
        QFETCH(QString, kind);
        QFETCH(bool, serverBack);
        serverDown();
        await(m_vault->writer().saveItem(itemNamed(QStringLiteral("queued offline"))));
        if (serverBack)
            QVERIFY(m_env.server->restart());
        bool failed = false;
        try {
            await(change(kind));
        } catch (const HttpException &) {
            failed = true;
        }

        QCOMPARE(failed, !serverBack);
        if (serverBack) {
            QCOMPARE(m_served->routes, (QStringList{"update", kind}));
            QCOMPARE(waitingKinds(), QStringList());
        } else {
            QCOMPARE(waitingKinds(), QStringList{"update"});
            QCOMPARE(await(m_env.cache->countPendingWrites(m_env.cache->owner())), 1);
        }
    }
};

OLVARIN_TEST_GUILESS(TestOutboxDelivery)
#include "tst_outbox_delivery.moc"
