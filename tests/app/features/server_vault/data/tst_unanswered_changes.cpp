// Changes whose answer never came (the connection lost after the request went, a kill, a quit):
// the person hears that the change waits for the server's confirmation, and the next sync
// settles it by the server's own state, never leaving it to block the item's later changes.

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/refused_writes.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "support/fake_vault_server.h"
#include "support/served_vault.h"
#include "support/server_vault_env.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kItem = kServedLogin;
const QString kOther = kServedNote;
const QString kChangedFolder = kServedFolder;

QCoro::Task<void> syncInto(ServerVaultSync &sync, bool *done)
{
    co_await sync.sync();
    *done = true;
}

QString failureCodeOf(QCoro::Task<void> &&task)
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

} // namespace

class TestUnansweredChanges : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;
    std::shared_ptr<ServedVault> m_served;

    QCoro::Task<void> change(const QString &kind) { return servedChange(m_vault->writer(), kind); }

    // An update of the item: its name changed, as an edit or the favourite star saves it.
    QCoro::Task<void> save(const QString &name)
    {
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kItem));
        if (!item)
            qFatal("the item does not decrypt");
        item->name = name;
        return m_vault->writer().saveItem(*item);
    }

    QList<QueuedWrite> outbox() const { return await(m_env.cache->loadWriteQueue(m_env.cache->owner())); }

    // The next start of the application: nothing of this run's deliveries is left but the outbox.
    void restart()
    {
        m_vault.reset();
        m_vault = m_env.newServerVault();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        m_served = std::make_shared<ServedVault>();
        m_served->addRoutes(*m_env.server);
        m_vault = m_env.newServerVault();
    }

    void cleanup()
    {
        m_vault.reset();
        m_env.stop();
    }

    // A change whose request went and whose answer was lost: the person is told it waits for the
    // server's confirmation (the server may well have carried it out), and the entry waits in the
    // outbox as a kill or a quit would leave it. At the next start the sync settles it by what
    // the server shows: done, it goes; not done, it goes out once more. Either way the item's or
    // folder's later changes are free again.
    void anUnansweredChangeIsSettledByTheServersState_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("carriedOut");
        for (const char *kind : {"trash", "restore", "remove", "bulk-trash", "folder-rename", "folder-delete"}) {
            QTest::addRow("%s, carried out", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, not carried out", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void anUnansweredChangeIsSettledByTheServersState()
    {
        QFETCH(QString, kind);
        QFETCH(bool, carriedOut);
        if (kind == QLatin1String("restore"))
            m_served->editItem(kItem, [](QJsonObject &c) { c.insert("deletedDate", "2025-03-01T00:00:00.000Z"); });
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);

        m_served->losing.insert(kind, carriedOut);
        QCOMPARE(failureCodeOf(change(kind)), QStringLiteral("write_unconfirmed"));
        QCOMPARE(outbox().size(), 1);
        QVERIFY(!outbox().first().sentJson.isEmpty());

        restart();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_served->received.value(kind), carriedOut ? 1 : 2);
        QVERIFY2(outbox().isEmpty(), qPrintable(outbox().value(0).action));

        // Nothing waits in the lane any more: the item's or folder's next change goes through.
        if (kind == QLatin1String("folder-rename")) {
            await(m_vault->writer().renameFolder(kChangedFolder, QStringLiteral("Renamed again")));
            QCOMPARE(m_served->received.value(kind), carriedOut ? 2 : 3);
        } else if (kind != QLatin1String("remove") && kind != QLatin1String("folder-delete")) {
            await(save(QStringLiteral("saved after")));
            QCOMPARE(m_served->revisionsNamed.size(), 1);
            QCOMPARE(m_served->received.value("update"), 1);
            QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        }
        QVERIFY(outbox().isEmpty());
    }

    // An edit whose answer never came is done only where the server's item carries every value
    // it sent. One that only clears or removes a value, or changes a plain one, holds nothing but
    // the server's own cipher strings: not carried out, it goes out again, rather than settling as
    // delivered and the old version coming back with the sync.
    void anUnansweredEditIsDoneOnlyWhereTheServerCarriesAllOfIt_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("carriedOut");
        for (const char *edit : {"notes cleared", "a URI removed", "a field removed", "TOTP removed", "another folder",
                                 "favourite off", "re-prompt changed"})
            QTest::addRow("%s", edit) << QString::fromLatin1(edit) << false;
        QTest::newRow("notes cleared, carried out") << QStringLiteral("notes cleared") << true;
        QTest::newRow("expiry set, carried out, its date written the server's way")
            << QStringLiteral("expiry set") << true;
    }
    void anUnansweredEditIsDoneOnlyWhereTheServerCarriesAllOfIt()
    {
        QFETCH(QString, edit);
        QFETCH(bool, carriedOut);
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        // Beside its notes, TOTP secret, folder and star, the login gets two addresses and a field.
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kItem));
        QVERIFY(item && item->notes && item->login->totp && item->folderId && item->favorite);
        item->login->uris = {QStringLiteral("https://one.example"), QStringLiteral("https://two.example")};
        item->fields = {
            CustomField{QStringLiteral("PIN"), QStringLiteral("1234"), CustomFieldType::Text, std::nullopt}};
        await(m_vault->writer().saveItem(*item));

        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        item = await(m_vault->decryptor().decryptFull(kItem));
        QVERIFY(item && item->login->uris.size() == 2 && item->fields.size() == 1);
        if (edit == QLatin1String("notes cleared"))
            item->notes.reset();
        else if (edit == QLatin1String("a URI removed"))
            item->login->uris.removeLast();
        else if (edit == QLatin1String("a field removed"))
            item->fields.clear();
        else if (edit == QLatin1String("TOTP removed"))
            item->login->totp.reset();
        else if (edit == QLatin1String("another folder"))
            item->folderId = kChangedFolder;
        else if (edit == QLatin1String("favourite off"))
            item->favorite = false;
        else if (edit == QLatin1String("re-prompt changed"))
            item->reprompt = 1;
        else
            item->login->passwordExpiresAt = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);
        m_served->losing.insert(QStringLiteral("update"), carriedOut);
        await(m_vault->writer().saveItem(*item));
        QCOMPARE(outbox().size(), 1);
        QVERIFY(!outbox().first().sentJson.isEmpty());
        if (edit == QLatin1String("expiry set")) {
            // Stored as the same instant, written in another zone.
            QJsonArray ciphers = m_served->answer.value("ciphers").toArray();
            for (qsizetype i = 0; i < ciphers.size(); ++i) {
                QJsonObject cipher = ciphers.at(i).toObject();
                if (cipher.value("id").toString() != kItem)
                    continue;
                QJsonObject login = cipher.value("login").toObject();
                QVERIFY(login.value("passwordExpiresAt").toString().startsWith("2027-03-01T12:00:00"));
                login.insert("passwordExpiresAt", "2027-03-01T13:00:00.0000000+01:00");
                cipher.insert("login", login);
                ciphers.replace(i, cipher);
            }
            m_served->answer.insert("ciphers", ciphers);
        }

        restart();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_served->received.value("update"), carriedOut ? 2 : 3);
        QVERIFY(outbox().isEmpty());
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        // What the server now holds, as the sync listed it, is the edit.
        const std::optional<VaultItem> now = await(m_vault->decryptor().decryptFull(kItem));
        QVERIFY(now);
        QCOMPARE(now->notes, item->notes);
        QCOMPARE(now->login->uris, item->login->uris);
        QCOMPARE(now->login->totp, item->login->totp);
        QCOMPARE(now->login->passwordExpiresAt, item->login->passwordExpiresAt);
        QVERIFY(now->fields == item->fields);
        QCOMPARE(now->folderId, item->folderId);
        QCOMPARE(now->favorite, item->favorite);
        QCOMPARE(now->reprompt, item->reprompt);
    }

    // An answer without the item or folder list reads as one whose lists are empty, yet shows
    // nothing of what the server did: a change judged by the missing list is not settled by it
    // (taken for done by absence, one not carried out would be lost). It waits, and the next
    // answer with the list settles it.
    void anAnswerWithoutTheListSettlesNoChangeItJudges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("carriedOut");
        for (const char *kind : {"trash", "restore", "remove", "folder-rename", "folder-delete"}) {
            QTest::addRow("%s, carried out", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, not carried out", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void anAnswerWithoutTheListSettlesNoChangeItJudges()
    {
        QFETCH(QString, kind);
        QFETCH(bool, carriedOut);
        if (kind == QLatin1String("restore"))
            m_served->editItem(kItem, [](QJsonObject &c) { c.insert("deletedDate", "2025-03-01T00:00:00.000Z"); });
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        m_served->losing.insert(kind, carriedOut);
        QCOMPARE(failureCodeOf(change(kind)), QStringLiteral("write_unconfirmed"));

        restart();
        const char *list = kind.startsWith(QLatin1String("folder-")) ? "folders" : "ciphers";
        const QJsonValue withheld = m_served->answer.take(QLatin1String(list));
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        m_served->answer.insert(QLatin1String(list), withheld);
        QCOMPARE(m_served->received.value(kind), 1);
        QCOMPARE(outbox().size(), 1);
        QVERIFY(!outbox().first().sentJson.isEmpty());

        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_served->received.value(kind), carriedOut ? 1 : 2);
        QVERIFY(outbox().isEmpty());
        if (kind == QLatin1String("trash"))
            QVERIFY(!m_served->item(kItem).value("deletedDate").isNull());
        else if (kind == QLatin1String("restore"))
            QVERIFY(m_served->item(kItem).value("deletedDate").isNull());
        else if (kind == QLatin1String("remove"))
            QVERIFY(m_served->item(kItem).isEmpty());
        else if (kind == QLatin1String("folder-rename"))
            QCOMPARE(await(m_env.crypto->decryptString(m_served->folderName(kChangedFolder))),
                     std::optional<QString>(QStringLiteral("Renamed")));
        else
            QVERIFY(m_served->folderName(kChangedFolder).isEmpty());
    }

    // Before the sync has settled it, a change behind an unanswered one is not sent on a state the
    // server may not have: an update waits in the outbox (and goes after the settlement, on the
    // revision the server gave), another change is told why it was not made.
    void changesBehindAnUnansweredOneWaitForTheSync()
    {
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        m_served->losing.insert(QStringLiteral("trash"), true);
        QCOMPARE(failureCodeOf(change(QStringLiteral("trash"))), QStringLiteral("write_unconfirmed"));

        QCOMPARE(failureCodeOf(m_vault->writer().restoreItem(kItem)), QStringLiteral("write_waits_for_earlier"));
        await(save(QStringLiteral("starred in the trash")));
        QCOMPARE(m_served->received.value("update"), 0);

        restart();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_served->received.value("trash"), 1);
        QCOMPARE(m_served->received.value("restore"), 0);
        QCOMPARE(m_served->received.value("update"), 1);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY(outbox().isEmpty());
    }

    // A move to the trash is answered without the item's new revision: the next update asks the
    // server for it instead of naming the one from before, which the server would refuse as out
    // of date and the person would be shown as another device's change.
    void anUpdateAfterAMoveToTheTrashNamesTheNewRevision_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one item") << QStringLiteral("trash");
        QTest::newRow("several items") << QStringLiteral("bulk-trash");
    }
    void anUpdateAfterAMoveToTheTrashNamesTheNewRevision()
    {
        QFETCH(QString, kind);
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        await(change(kind));
        const QString trashedAt = m_served->item(kItem).value("revisionDate").toString();
        await(save(QStringLiteral("starred in the trash")));

        QCOMPARE(m_served->revisionsNamed, QStringList{trashedAt});
        QCOMPARE(m_served->received.value("update"), 1);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY(outbox().isEmpty());
        const std::optional<QString> name = await(
            m_env.crypto->decryptString(m_served->item(kItem).value("name").toString()));
        QCOMPARE(name, std::optional<QString>(QStringLiteral("starred in the trash")));
    }

    // A sync whose answer was read while an update was out, or before its lost answer ended it,
    // cannot tell whether the server has the update: it leaves it alone. The next sync finds it
    // done; it was sent once, and nothing is shown as another device's change.
    void aSyncBesideAnUpdateInFlightLeavesIt_data()
    {
        QTest::addColumn<bool>("outWhileRead");
        QTest::newRow("still out when the answer is read") << true;
        QTest::newRow("answer lost after the sync asked") << false;
    }
    void aSyncBesideAnUpdateInFlightLeavesIt()
    {
        QFETCH(bool, outWhileRead);
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        auto syncHeld = std::make_shared<TestHttpHold>();
        auto updateHeld = std::make_shared<TestHttpHold>();
        m_served->holds.insert(QStringLiteral("sync"), syncHeld);
        m_served->holds.insert(QStringLiteral("update"), updateHeld);
        // The server carries the update out; its answer never reaches the device.
        m_served->losing.insert(QStringLiteral("update"), true);

        bool synced = false;
        QCoro::Task<void> syncing = syncInto(m_vault->serverSync(), &synced);
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received.value("sync"), 2, 60000);
        // The sync's answer is made now, before the update reaches the server.
        QCoro::Task<void> saving = save(QStringLiteral("saved beside a sync"));
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received.value("update"), 1, 60000);
        if (!outWhileRead) {
            updateHeld->release();
            await(std::move(saving));
        }
        syncHeld->release();
        QTRY_VERIFY_WITH_TIMEOUT(synced, 60000);
        await(std::move(syncing));
        if (outWhileRead) {
            updateHeld->release();
            await(std::move(saving));
        }
        QCOMPARE(m_served->received.value("update"), 1);

        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QCOMPARE(m_served->received.value("update"), 1);
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY(outbox().isEmpty());
    }

    // "Keep as new item" counts as done only on the server's own answer: a network's sign-in page
    // leaves the person's version where it was.
    void keepingARefusedChangeAsNewNeedsTheServersAnswer()
    {
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        QJsonObject record = m_served->item(kItem);
        record.remove("id");
        await(m_env.cache->enqueueWrite(m_env.cache->owner(), kItem,
                                        QJsonDocument(record).toJson(QJsonDocument::Compact),
                                        refusedWriteAction(RefusedWrite::Reason::OutOfDate, 400)));
        const QList<RefusedWrite> refused = await(m_vault->serverSync().refusedWrites());
        QCOMPARE(refused.size(), 1);
        m_env.server->addRoute("POST", "/api/ciphers", [](const TestHttpRequest &) {
            return TestHttpResponse{200, "<html><body>Sign in to the network</body></html>", "text/html"};
        });

        QCOMPARE(failureCodeOf(m_vault->serverSync().keepRefusedAsNew(refused.first().id)),
                 QStringLiteral("write_answer_unrecognised"));
        QCOMPARE(await(m_vault->serverSync().refusedWrites()).size(), 1);
    }
};

OLVARIN_TEST_GUILESS(TestUnansweredChanges)
#include "tst_unanswered_changes.moc"
