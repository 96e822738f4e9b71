#include "features/vault/domain/vault_statistics_provider.h"
#include "features/server_vault/domain/server_vault_notifier.h"

#include "core/errors.h"
#include "core/network/http_exception.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/page_browsing.h"
#include "support/await_task.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_server_vault.h"
#include "support/held_worker_runner.h"
#include "support/in_memory_keychain.h"
#include "support/seeded_vault_notifier.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Enough shells for the loaded state to be made on a worker.
QList<VaultItemShell> bigVault(const QString &prefix)
{
    QList<VaultItemShell> shells;
    for (qsizetype i = 0; i < ServerVaultNotifier::kSearchOnWorkerFrom; ++i)
        shells.append(itemShell(prefix + QString::number(i)));
    return shells;
}

} // namespace

class TestServerVaultNotifier : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeServerVault> repo;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeClipboard> clipboard;
    std::unique_ptr<ProviderContainer> container;
    PageBrowsing pageBrowsing;

    ServerVaultNotifier &notifier() { return container->read(serverVaultNotifierProvider.notifier); }
    VaultBrowsing &browsing() { return pageBrowsing.of(*container); }
    VaultPageView view() { return browsing().view(); }
    const ServerVaultStateLoaded *state() { return std::get_if<ServerVaultStateLoaded>(&notifier().state()); }

    // Loads a vault of items A and B without going through the cache service.
    void load()
    {
        auto loaded = ServerVaultStateLoaded({itemShell("A"), itemShell("B")}, {}, {}, false, 0, nullptr);
        // The notifier publishes only through its operations; start from a loaded state.
        pageBrowsing.reset();
        container.reset();
        init(loaded);
    }

    void init(std::optional<ServerVaultStateLoaded> start)
    {
        repo = std::make_shared<FakeServerVault>();
        repo->holdDecrypt = true;
        clock = std::make_shared<FakeClock>();
        clipboard = std::make_shared<FakeClipboard>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)),
            clockProvider.overrideWithValue(clock),
            clipboardProvider.overrideWithValue(clipboard),
            seededServerVaultNotifier(start),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
    }

    // A sync counts the queued writes: a real cache, empty, in a directory of this run. The
    // cache and what it needs are the test's, so that they may outlive the container.
    std::unique_ptr<QTemporaryDir> home;
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    std::shared_ptr<VaultCacheService> cache;

    void initWithCache(std::shared_ptr<WorkerRunner> workers)
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", home->filePath("data").toUtf8());
        storage = std::make_shared<SecureStorageService>(
            std::make_shared<PreferencesStore>(home->filePath("prefs.ini")), std::make_shared<InMemoryKeychain>());
        dbCrypto = awaitTask(buildDbCryptoService(*storage));
        cache = std::make_shared<VaultCacheService>(*dbCrypto);
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)), clockProvider.overrideWithValue(clock),
            clipboardProvider.overrideWithValue(clipboard), workerRunnerProvider.overrideWithValue(workers),
            secureStorageProvider.overrideWithValue(storage), dbCryptoServiceProvider.overrideWithValue(dbCrypto),
            vaultCacheServiceProvider.overrideWithValue(cache)});
    }

private Q_SLOTS:
    void init() { init(std::nullopt); }

    void clipboardLastCopyWins()
    {
        awaitTask(notifier().copyToClipboard("a"));
        QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
        clock->advance(10s);
        awaitTask(notifier().copyToClipboard("b"));
        clock->advance(20s); // 30 s after "a"
        QCOMPARE(clipboard->text(), QString("b"));
        clock->advance(10s); // 30 s after "b"
        QCOMPARE(clipboard->text(), QString());
    }

    void selectingAnotherItemDropsTheFirstResult()
    {
        load();
        auto first = notifier().showItem(QString("A"));
        auto second = notifier().showItem(QString("B"));
        repo->release["A"] = true;
        awaitTask(std::move(first));
        QVERIFY(!state()->fullItems().contains("A"));
        repo->release["B"] = true;
        awaitTask(std::move(second));
        QVERIFY(state()->fullItems().contains("B"));
        QCOMPARE(state()->fullItems().value("B").id, QString("B"));
    }

    void statisticsFollowTheVaultState()
    {
        QVERIFY(!container->read(vaultStatisticsJobProvider).has_value());
        load();
        const std::optional<VaultStatisticsJob> job = container->read(vaultStatisticsJobProvider);
        QVERIFY(job.has_value());
        QCOMPARE((*job)(clock->now()).totalActive, 2);
        notifier().reset();
        QVERIFY(!container->read(vaultStatisticsJobProvider).has_value());
    }

    void lockDuringSyncPublishesNothing()
    {
        repo->holdSync = true;
        repo->result.shells = {itemShell("A")};
        auto running = notifier().sync();
        QVERIFY(std::holds_alternative<ServerVaultStateLoading>(notifier().state()));
        notifier().reset();
        repo->releaseSync = true;
        awaitTask(std::move(running));
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    void lockDuringDecryptionPublishesNothing()
    {
        load();
        auto selecting = notifier().showItem(QString("A"));
        notifier().reset();
        repo->release["A"] = true;
        awaitTask(std::move(selecting));
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // A big vault's state is made on a worker. A lock meanwhile publishes nothing; a sync asked
    // for meanwhile joins the running one; and after a lock, the state of the sync of the ended
    // session is never published, whichever ends first.
    void preparedStateIsTheLatestSyncs_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("secondSync");
        QTest::addColumn<QList<int>>("jobOrder"); // 0: the first sync's, 1: the second's
        QTest::newRow("lock") << true << false << QList<int>{0};
        QTest::newRow("second sync joins") << false << true << QList<int>{0};
        QTest::newRow("lock, later sync ends first") << true << true << QList<int>{1, 0};
        QTest::newRow("lock, later sync ends last") << true << true << QList<int>{0, 1};
    }
    void preparedStateIsTheLatestSyncs()
    {
        QFETCH(bool, lock);
        QFETCH(bool, secondSync);
        QFETCH(QList<int>, jobOrder);
        auto workers = std::make_shared<HeldWorkerRunner>();
        initWithCache(workers);
        std::vector<QCoro::Task<>> syncs;
        repo->result.shells = bigVault(QStringLiteral("first-"));
        syncs.push_back(notifier().sync());
        QTRY_COMPARE(workers->heldCount(), 1);
        if (lock)
            notifier().reset();
        const bool joins = secondSync && !lock;
        if (secondSync) {
            repo->result.shells = bigVault(QStringLiteral("second-"));
            syncs.push_back(notifier().sync());
            if (!joins)
                QTRY_COMPARE(workers->heldCount(), 2);
        }
        QCOMPARE(repo->syncCalls, joins ? 1 : int(syncs.size()));
        for (const int job : jobOrder) {
            workers->runHeld(job == 0 ? 0 : workers->heldCount() - 1);
            QTest::qWait(0);
            if (job == 0 && lock) // the ended session's state is never shown
                QVERIFY(!state() || state()->shells().constFirst().id.startsWith(QStringLiteral("second-")));
        }
        for (QCoro::Task<> &running : syncs)
            awaitTask(std::move(running));
        // Left held: the listing of the ids that the shown state's decryption runs over.
        QCOMPARE(workers->heldCount(), lock && !secondSync ? 0 : 1);
        workers->runAll();
        if (lock && !secondSync) {
            QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
            return;
        }
        QVERIFY(state());
        const QString first = lock ? QStringLiteral("second-0") : QStringLiteral("first-0");
        QCOMPARE(state()->shells().size(), ServerVaultNotifier::kSearchOnWorkerFrom);
        QCOMPARE(state()->shells().constFirst().id, first);
        // The views came ready from the worker, in name order.
        QCOMPARE(state()->searchFor({})->filteredShells().size(), ServerVaultNotifier::kSearchOnWorkerFrom);
        QCOMPARE(state()->searchFor({})->filteredShells().constFirst().id, first);
    }

    // The notifier goes with its container while its sync waits: on the server, on the offline
    // store's count of queued writes, or on the worker making a big vault's state. The sync then
    // ends without touching it (it read the freed notifier before).
    void syncOutlivingItsNotifierEndsQuietly_data()
    {
        QTest::addColumn<QString>("waitsOn");
        for (const char *place : {"server", "offline store", "worker"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void syncOutlivingItsNotifierEndsQuietly()
    {
        QFETCH(QString, waitsOn);
        auto workers = std::make_shared<HeldWorkerRunner>();
        initWithCache(workers);
        repo->holdSync = waitsOn == QLatin1String("server");
        repo->result.shells = waitsOn == QLatin1String("worker") ? bigVault(QStringLiteral("item-"))
                                                                 : QList{itemShell("A")};
        QCoro::Task<> running = notifier().sync();
        if (waitsOn == QLatin1String("worker"))
            QTRY_COMPARE(workers->heldCount(), 1);
        pageBrowsing.reset();
        container.reset();
        repo->releaseSync = true;
        workers->runAll();
        awaitTask(std::move(running));
        QCOMPARE(repo->syncCalls, 1);
    }

    // Syncs asked for while one runs join it and hear of its end; a lock meanwhile publishes
    // nothing for any of them, and the next sync asks the repository anew.
    void joinedSyncsShareOneRun()
    {
        repo->holdSync = true;
        repo->result.shells = {itemShell("A")};
        auto first = notifier().sync();
        auto second = notifier().sync();
        auto third = notifier().sync();
        QCOMPARE(repo->syncCalls, 1);
        notifier().reset();
        repo->releaseSync = true;
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        awaitTask(std::move(third));
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
        awaitTask(notifier().sync());
        QCOMPARE(repo->syncCalls, 2);
        // Published (an error here: this container has no cache to count the pending writes).
        QVERIFY(!std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // A sync that fails hides nothing: the loaded vault stays, usable while the sync runs and
    // after it, with the failure beside it for the page's banner. Without a loaded vault the
    // failure is the state.
    void failedSyncKeepsTheLoadedVault_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("code");
        HttpRequest request;
        request.method = "GET";
        request.path = QStringLiteral("/api/sync");
        HttpResponse answer;
        answer.status = 500;
        QTest::newRow("server error") << std::make_exception_ptr(
            HttpException(HttpException::Kind::BadResponse, request, answer))
                                      << QString();
        QTest::newRow("connection refused")
            << std::make_exception_ptr(HttpException(HttpException::Kind::ConnectionError, request)) << QString();
        QTest::newRow("answer not the server's")
            << std::make_exception_ptr(CodedException(QStringLiteral("sync_answer_unrecognised")))
            << QStringLiteral("sync_answer_unrecognised");
    }
    void failedSyncKeepsTheLoadedVault()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, code);
        load();
        browsing().setSearchQuery(QStringLiteral("A"));
        repo->syncFailure = failure;
        repo->holdSync = true;
        auto running = notifier().sync();
        QVERIFY(state());
        QCOMPARE(state()->shells().size(), 2);
        repo->releaseSync = true;
        awaitTask(std::move(running));

        QVERIFY(state());
        QCOMPARE(state()->shells().size(), 2);
        QCOMPARE(view().filter.searchQuery, QStringLiteral("A"));
        QVERIFY(state()->syncFailure());
        if (!code.isEmpty()) {
            try {
                std::rethrow_exception(state()->syncFailure());
            } catch (const CodedException &e) {
                QCOMPARE(e.code(), code);
            }
        }
        // The vault stays usable: a later change of the state keeps the failure shown.
        browsing().setSearchQuery(QString());
        QVERIFY(state()->syncFailure());

        notifier().reset();
        repo->holdSync = false;
        awaitTask(notifier().sync());
        QVERIFY(std::holds_alternative<ServerVaultStateError>(notifier().state()));
    }

    void writesNeedALoadedVault()
    {
        bool failed = false;
        try {
            awaitTask(container->read(vaultStoreProvider).save(VaultItem{}));
        } catch (const CodedException &e) {
            failed = e.code() == "vault_not_loaded";
        }
        QVERIFY(failed);
        QVERIFY(repo->saved.isEmpty());
    }

    void bulkSoftDeleteUsesTheSelectionAndClearsIt()
    {
        load();
        browsing().toggleBulkSelection("A");
        browsing().toggleBulkSelection("B");
        browsing().toggleBulkSelection("A");
        awaitTask(
            container->read(vaultStoreProvider).serverActions()->bulkSoftDelete(view().selection.bulkSelectedIds));
        QCOMPARE(repo->bulkSoftDeleted, QStringList{"B"});
        QVERIFY(view().selection.bulkSelectedIds.isEmpty());
        QCOMPARE(state()->trashedShells().size(), 1);
    }

    void showTrashClearsFiltersButNotBulkSelection()
    {
        load();
        browsing().setSearchQuery("x");
        browsing().setFolderFilter(QString("f"));
        browsing().setTagFilter({"t"});
        browsing().toggleBulkSelection("A");
        browsing().setShowTrash(true);
        QVERIFY(view().filter.searchQuery.isEmpty());
        QVERIFY(!view().filter.selectedFolderId);
        QVERIFY(view().filter.selectedTags.isEmpty());
        QCOMPARE(view().selection.bulkSelectedIds, QStringList{"A"});
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultNotifier)
#include "tst_server_vault_notifier.moc"
