// A change started while an earlier change of its item or folder is out, whose answer then never
// comes: the earlier one waits for the next sync to tell whether the server carried it out, and
// the later one is never told it was sent. An update waits in the outbox behind it and goes once
// the sync has settled it; any other change is told it was not made, and leaves nothing behind.

#include "core/errors.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_sync.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "features/server_vault/data/vault_item_writer.h"
#include "support/served_vault.h"
#include "support/server_vault_env.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kHeldItem = kServedLogin;

QString heldFailureCodeOf(QCoro::Task<void> &&task)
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

class TestChangesBehindUnconfirmed : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<ServerVault> m_vault;
    std::shared_ptr<ServedVault> m_served;

    QCoro::Task<void> save(const QString &name)
    {
        std::optional<VaultItem> item = await(m_vault->decryptor().decryptFull(kHeldItem));
        if (!item)
            qFatal("the item does not decrypt");
        item->name = name;
        return m_vault->writer().saveItem(*item);
    }

    // A change as the vault page starts it, by the route it takes: the served vault's routes, and
    // "update" (an edit of the item's name), "folder-rename-again", "attachment-delete" and
    // "attachment-upload".
    QCoro::Task<void> change(const QString &kind)
    {
        VaultItemWriter &writer = m_vault->writer();
        if (kind == QLatin1String("update"))
            return save(QStringLiteral("edited behind"));
        if (kind == QLatin1String("folder-rename-again"))
            return writer.renameFolder(kServedFolder, QStringLiteral("Renamed again"));
        if (kind == QLatin1String("attachment-delete"))
            return writer.deleteAttachment(QStringLiteral("attachment-1"), kHeldItem);
        if (kind == QLatin1String("attachment-upload"))
            return writer.uploadAttachment(kHeldItem, QByteArray("file contents"), QStringLiteral("note.txt"));
        return servedChange(writer, kind);
    }

    QList<QueuedWrite> outbox() const { return await(m_env.cache->loadWriteQueue(m_env.cache->owner())); }

    QStringList outboxKinds() const
    {
        QStringList kinds;
        for (const QueuedWrite &write : outbox())
            kinds.append(write.action);
        return kinds;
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

    // The first change reaches the server, which carries it out and answers after the client
    // has given up; the second was started meanwhile, behind it in its lane.
    void aChangeBehindAnUnconfirmedOneIsNeverToldItWasSent_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const auto row = [](const char *first, const char *second) {
            QTest::addRow("%s behind %s", second, first) << QString::fromLatin1(first) << QString::fromLatin1(second);
        };
        for (const char *second :
             {"restore", "trash", "remove", "bulk-trash", "attachment-delete", "attachment-upload", "update"})
            row("trash", second);
        for (const char *second : {"trash", "remove", "update"})
            row("update", second);
        for (const char *second : {"folder-rename-again", "folder-delete"})
            row("folder-rename", second);
    }
    void aChangeBehindAnUnconfirmedOneIsNeverToldItWasSent()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        const QString secondRoute = second == QLatin1String("folder-rename-again") ? QStringLiteral("folder-rename")
                                                                                   : second;
        auto hold = std::make_shared<TestHttpHold>();
        m_served->losing.insert(first, true);
        m_served->holds.insert(first, hold);

        QCoro::Task<void> firstChange = change(first);
        QTRY_COMPARE_WITH_TIMEOUT(m_served->received.value(first), 1, 60000);
        QCoro::Task<void> secondChange = change(second);
        // Gives the second change every chance to join the lane while the first is out.
        QTest::qWait(300);
        hold->release();

        QCOMPARE(heldFailureCodeOf(std::move(firstChange)), first == QLatin1String("update")
                                                                ? QStringLiteral("(no failure)")
                                                                : QStringLiteral("write_unconfirmed"));
        const QString secondFailure = heldFailureCodeOf(std::move(secondChange));
        const bool update = second == QLatin1String("update");
        // An update is kept, in order, behind the one that waits; any other change was not made.
        QCOMPARE(secondFailure, update ? QStringLiteral("(no failure)") : QStringLiteral("write_waits_for_earlier"));
        QCOMPARE(m_served->received.value(secondRoute), first == secondRoute ? 1 : 0);
        QCOMPARE(outboxKinds(), (update ? QStringList{first, QStringLiteral("update")} : QStringList{first}));
        QVERIFY(!outbox().first().sentJson.isEmpty());

        // The next start's sync finds the first carried out; only a kept update goes after it.
        m_vault.reset();
        m_vault = m_env.newServerVault();
        QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        // An update kept behind one settled as delivered may go with the sync after.
        if (!outbox().isEmpty())
            QVERIFY(!await(m_vault->serverSync().sync()).isOffline);
        const int secondSent = update ? 1 : 0;
        if (first == secondRoute) {
            QCOMPARE(m_served->received.value(first), 1 + secondSent);
        } else {
            QCOMPARE(m_served->received.value(first), 1);
            QCOMPARE(m_served->received.value(secondRoute), secondSent);
        }
        QVERIFY(await(m_vault->serverSync().refusedWrites()).isEmpty());
        QVERIFY2(outbox().isEmpty(), qPrintable(outboxKinds().join(u',')));
        if (update) {
            const std::optional<QString> name = await(
                m_env.crypto->decryptString(m_served->item(kHeldItem).value("name").toString()));
            QCOMPARE(name, std::optional<QString>(QStringLiteral("edited behind")));
        }
    }
};

OLVARIN_TEST_GUILESS(TestChangesBehindUnconfirmed)
#include "tst_changes_behind_unconfirmed.moc"
