#include "core/storage/database_files.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "support/power_cut_disk.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kSavedItem = QStringLiteral("22f8fff1-ac80-4795-a27e-c11fdc74e712"); // a personal login

} // namespace

// A save reported done outlives a power cut, and pays for it with as few waits for the disk as
// its steps need: its outbox entry on disk before its request goes, the server's answer (the
// item's row, the entry's removal with it) on disk once. Counted, not timed: every flush is a
// wait of milliseconds on a real disk, and a save that makes a dozen of them is slow on a laptop
// while a test on a fast disk would never notice.
class TestFlushesPerSave : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void aSaveIsFlushedOnlyWhereItsStepsNeedAndOutlivesAPowerCut_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("flushes");
        // The entry before the request; the row with the entry's removal after the answer.
        QTest::newRow("online") << QStringLiteral("up") << 2;
        // The entry before the attempt; the item's row after it.
        QTest::newRow("queued, the server out of reach") << QStringLiteral("gone") << 2;
        // The entry, which waits without an attempt; the item's row.
        QTest::newRow("queued behind a change whose answer was lost") << QStringLiteral("answer lost") << 2;
    }
    void aSaveIsFlushedOnlyWhereItsStepsNeedAndOutlivesAPowerCut()
    {
        QFETCH(QString, server);
        QFETCH(int, flushes);
        // Under every file the store opens from here on.
        PowerCutDisk disk;
        ServerVaultEnv env;
        QVERIFY(env.start(m_home.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'))));
        const QString address = env.server->baseUrl();
        std::unique_ptr<ServerVault> vault = env.newServerVault();
        QVERIFY(!await(vault->serverSync().sync()).isOffline);
        std::optional<VaultItem> item = await(vault->decryptor().decryptFull(kSavedItem));
        QVERIFY(item);
        // A first save opens what the store opens at its first use; the last save is counted.
        item->name = QStringLiteral("saved first");
        await(vault->writer().saveItem(*item));
        if (server == QLatin1String("gone")) {
            env.server.reset();
        } else if (server == QLatin1String("answer lost")) {
            env.server->dropAnswerOf("PUT", QStringLiteral("/api/ciphers/") + kSavedItem);
            item->name = QStringLiteral("answer lost");
            await(vault->writer().saveItem(*item));
        }
        item->name = QStringLiteral("saved last");
        const int before = disk.flushes();
        await(vault->writer().saveItem(*item));
        QCOMPARE(disk.flushes() - before, flushes);

        const PowerCutDisk::Image afterCut = disk.cut(sqliteDatabaseFiles(VaultCacheService::databasePath())
                                                      + sqliteDatabaseFiles(VaultCacheService::outboxPath()));
        vault.reset();
        env.cache.reset();
        env.server.reset();
        PowerCutDisk::restore(afterCut);

        // The next start, offline: the window shows the last save.
        env.cache = std::make_unique<VaultCacheService>(*env.dbCrypto);
        vault = env.newServerVault(address);
        QVERIFY(await(vault->serverSync().sync()).isOffline);
        const std::optional<VaultItem> shown = await(vault->decryptor().decryptFull(kSavedItem));
        QVERIFY(shown);
        QCOMPARE(shown->name, QStringLiteral("saved last"));
        vault.reset();
        env.stop();
    }
};

OLVARIN_TEST_GUILESS(TestFlushesPerSave)
#include "tst_flushes_per_save.moc"
