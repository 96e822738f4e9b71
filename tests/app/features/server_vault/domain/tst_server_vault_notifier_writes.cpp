#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_store.h"

#include "core/errors.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "platform/preferences/preferences_store.h"
#include "support/page_browsing.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/held_worker_runner.h"
#include "support/in_memory_keychain.h"
#include "support/stub_server_vault.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <thread>

namespace {

QCoro::Task<> nextTimerTick()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(2);
    co_await timer;
}

VaultItem item(const QString &id)
{
    VaultItem i;
    i.id = id;
    i.name = id;
    return i;
}

// A server vault that records its calls, holds the writes until released, and fails on request.
class ScriptedServerVault : public StubServerVault
{
public:
    QStringList calls;     // operation name, then its main argument
    bool hold = false;     // writes wait while true
    QSet<QString> failing; // names of operations that fail
    SyncResult result;
    VaultCacheService *queue = nullptr; // saveItem queues here, as with the server unreachable

    QCoro::Task<> step(QString name, QString argument)
    {
        calls << name + ' ' + argument;
        while (hold)
            co_await nextTimerTick();
        if (failing.contains(name))
            throw CodedException("HTTP 500: " + name);
    }

    QCoro::Task<SyncResult> sync() override
    {
        calls << QStringLiteral("sync");
        SyncResult answer = result; // co_return of a member would move from it
        co_return answer;
    }
    // Handed over like the real decryption does: a chunk's items one after the other, then a
    // return to the event loop before the next chunk.
    QList<QList<VaultItem>> decryptChunks;
    std::function<void(int)> afterChunk; // given the chunk's index once it is handed over
    bool decryptDone = false;
    QCoro::Task<void> backgroundDecryptBatch(
        QStringList, std::function<void(const QString &, const std::shared_ptr<const VaultItem> &)> onItem) override
    {
        const QList<QList<VaultItem>> chunks = decryptChunks;
        for (qsizetype n = 0; n < chunks.size(); ++n) {
            auto wait = nextTimerTick();
            co_await wait;
            for (const VaultItem &i : chunks.at(n))
                onItem(i.id, std::make_shared<const VaultItem>(i));
            if (afterChunk)
                afterChunk(int(n));
        }
        decryptDone = true;
    }
    QCoro::Task<std::optional<VaultItem>> decryptFull(QString id) override { co_return item(id); }
    void clearDecrypted() override {}

    QCoro::Task<VaultItem> createItem(VaultItem item) override
    {
        auto s = step("createItem", item.name);
        co_await s;
        item.id = "N";
        co_return item;
    }
    QCoro::Task<void> saveItem(VaultItem item) override
    {
        auto s = step("saveItem", item.id);
        co_await s;
        if (queue) {
            auto queued = queue->enqueueWrite(queue->owner(), item.id, QByteArray("{}"));
            co_await queued;
        }
    }
    QCoro::Task<void> softDeleteItem(QString id) override { return step("softDeleteItem", id); }
    QCoro::Task<void> restoreItem(QString id) override { return step("restoreItem", id); }
    QCoro::Task<void> permanentDeleteItem(QString id) override { return step("permanentDeleteItem", id); }
    QCoro::Task<void> bulkSoftDelete(QStringList ids) override { return step("bulkSoftDelete", ids.join(',')); }
    QCoro::Task<void> bulkPermanentDelete(QStringList ids) override
    {
        return step("bulkPermanentDelete", ids.join(','));
    }
    QCoro::Task<VaultFolder> createFolder(QString name) override
    {
        auto s = step("createFolder", name);
        co_await s;
        co_return VaultFolder{"F2", name};
    }
    QCoro::Task<void> renameFolder(QString id, QString) override { return step("renameFolder", id); }
    QCoro::Task<void> deleteFolder(QString id) override { return step("deleteFolder", id); }
    QCoro::Task<void> deleteCollection(QString, QString id) override { return step("deleteCollection", id); }
    QCoro::Task<void> uploadAttachment(QString id, QByteArray, QString) override
    {
        return step("uploadAttachment", id);
    }
    QCoro::Task<QByteArray> downloadAndDecryptAttachment(AttachmentItem, QString id) override
    {
        auto s = step("downloadAttachment", id);
        co_await s;
        co_return QByteArray("plain");
    }
    QCoro::Task<void> deleteAttachment(QString, QString id) override { return step("deleteAttachment", id); }
};

} // namespace

class TestServerVaultNotifierWrites : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Coroutine arguments are named values, never temporaries.
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString f = QStringLiteral("F");
    const std::optional<QString> selectB = QStringLiteral("B");
    std::shared_ptr<ScriptedServerVault> repo;
    std::shared_ptr<VaultCacheService> cache;
    std::shared_ptr<FakeClock> clock;
    // Holds the jobs of a big vault until the test runs them; a small one needs none.
    std::shared_ptr<HeldWorkerRunner> workers;
    std::unique_ptr<ProviderContainer> container;
    PageBrowsing pageBrowsing;

    ServerVaultNotifier &notifier() { return container->read(serverVaultNotifierProvider.notifier); }
    // Every write is the store's.
    VaultStore &store() { return container->read(vaultStoreProvider); }
    VaultBrowsing &browsing() { return pageBrowsing.of(*container); }
    VaultPageView view() { return browsing().view(); }
    ServerVaultActions &server() { return *store().serverActions(); }
    const ServerVaultStateLoaded &state()
    {
        const auto *loaded = std::get_if<ServerVaultStateLoaded>(&notifier().state());
        if (!loaded)
            qFatal("vault not loaded");
        return *loaded;
    }

    // The vault after a sync of A (decrypted), B and the folder F, the collection K.
    void load()
    {
        repo->result.shells = {itemShell("A", "F"), itemShell("B")};
        repo->result.folders = {VaultFolder{"F", "Folder"}};
        repo->result.collections = {VaultCollection{"K", "Coll", "O"}};
        awaitTask(notifier().sync());
        awaitTask(notifier().ensureFullyDecrypted(a));
        repo->calls.clear();
    }

    // Starts an operation by name; the item operations work on A.
    QCoro::Task<> run(QString op)
    {
        static const VaultItem fresh = item("new");
        static const QString renamed = QStringLiteral("Renamed"), org = QStringLiteral("O"),
                             collection = QStringLiteral("K"), fileName = QStringLiteral("a.txt"),
                             attachmentId = QStringLiteral("att");
        static const QByteArray bytes("data");
        static const AttachmentItem attachment{"att", "a.txt"};
        if (op == "createItem")
            return discard(store().create(fresh));
        if (op == "saveItem") {
            VaultItem changed = item("A");
            changed.name = "A renamed";
            return store().save(changed);
        }
        if (op == "softDeleteItem")
            return store().moveToTrash(a);
        if (op == "restoreItem")
            return store().restore(a);
        if (op == "permanentDeleteItem")
            return store().deleteForever(a);
        if (op == "bulkSoftDelete")
            return server().bulkSoftDelete(browsing().selection().bulkSelectedIds);
        if (op == "bulkPermanentDelete")
            return server().bulkPermanentDelete(browsing().selection().bulkSelectedIds);
        if (op == "toggleFavorite")
            return store().toggleFavorite(a);
        if (op == "createFolder")
            return discard(store().createFolder(renamed));
        if (op == "renameFolder")
            return server().renameFolder(f, renamed);
        if (op == "deleteFolder")
            return server().deleteFolder(f);
        if (op == "deleteCollection")
            return server().deleteCollection(org, collection);
        if (op == "uploadAttachment")
            return server().uploadAttachment(a, fileName, bytes);
        if (op == "downloadAttachment")
            return discard(server().downloadAttachment(a, attachment));
        if (op == "deleteAttachment")
            return server().deleteAttachment(a, attachmentId);
        qFatal("unknown operation %s", qPrintable(op));
    }

    static QString failureOf(QCoro::Task<> &&task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const CodedException &e) {
            return e.code();
        }
        return QStringLiteral("(no failure)");
    }

private Q_SLOTS:
    void init()
    {
        const QString data = m_home.filePath(QString::number(QDateTime::currentMSecsSinceEpoch())
                                             + QTest::currentTestFunction() + QTest::currentDataTag());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        auto storage = std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(data + "/prefs.ini"),
                                                              std::make_shared<InMemoryKeychain>());
        std::shared_ptr<DbCryptoService> dbCrypto = awaitTask(buildDbCryptoService(*storage));
        cache = std::make_shared<VaultCacheService>(*dbCrypto);
        repo = std::make_shared<ScriptedServerVault>();
        clock = std::make_shared<FakeClock>();
        workers = std::make_shared<HeldWorkerRunner>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(clock),
            workerRunnerProvider.overrideWithValue(workers),
            secureStorageProvider.overrideWithValue(storage),
            dbCryptoServiceProvider.overrideWithValue(dbCrypto),
            vaultCacheServiceProvider.overrideWithValue(cache),
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
        browsing(); // the page's, which hears from the start what the store tells
    }

    void cleanup()
    {
        pageBrowsing.reset();
        container.reset();
        cache.reset();
    }

    // The background decryption publishes what arrived at most once per interval, and the rest
    // when it ends: four chunks make two states. An item decrypted for a revision the state no
    // longer lists is dropped, yet counts towards the progress.
    void backgroundDecryptionPublishesOncePerInterval()
    {
        const QDateTime listed = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        QList<VaultItemShell> shells;
        QHash<QString, VaultItem> items;
        for (const QString id : {"A", "B", "C", "D"}) {
            VaultItemShell s = itemShell(id);
            s.revisionDate = listed;
            shells.append(s);
            VaultItem full = item(id);
            full.revisionDate = listed;
            items.insert(id, full);
        }
        repo->result.shells = shells;
        VaultItem older = items["C"];
        older.revisionDate = listed.addSecs(-60);
        repo->decryptChunks = {{items["A"]}, {items["B"]}, {older}, {items["D"]}};
        repo->afterChunk = [this](int chunk) {
            if (chunk == 1)
                clock->advance(ServerVaultNotifier::kDecryptPublishInterval);
        };
        awaitTask(notifier().sync());
        QList<double> progress;
        QList<int> decrypted;
        QObject::connect(&notifier(), &NotifierBase::changed, [&] {
            progress.append(state().decryptProgress());
            decrypted.append(int(state().fullItems().size()));
        });

        QTRY_VERIFY(repo->decryptDone);
        QCoreApplication::processEvents();
        QCOMPARE(progress, (QList<double>{0.5, 1.0}));
        QCOMPARE(decrypted, (QList<int>{2, 3}));
        QCOMPARE(state().fullItemOrder(), (QStringList{"A", "B", "D"}));
        QCOMPARE(state().fullItems().value("D"), items["D"]);
    }

    // The decrypted items of a big vault and their search texts are made ready on a worker: while
    // the worker holds them, nothing of them is published; run on another thread, they arrive
    // with the texts a search needs made, and a search finds an item by its decrypted user name.
    void bigVaultDecryptionIsPreparedOnAWorker()
    {
        const QDateTime listed = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        QList<VaultItem> decrypted;
        for (qsizetype i = 0; i < ServerVaultNotifier::kSearchOnWorkerFrom; ++i) {
            VaultItemShell s = itemShell(QStringLiteral("I%1").arg(i));
            s.revisionDate = listed;
            repo->result.shells.append(s);
            VaultItem full = item(s.id);
            full.revisionDate = listed;
            full.type = CipherType::Login;
            full.login = LoginDetails{};
            full.login->username = QStringLiteral("Mail-%1@example.com").arg(i);
            decrypted.append(full);
        }
        repo->decryptChunks = {decrypted.mid(0, 1000), decrypted.mid(1000)};
        auto syncing = notifier().sync();
        QTRY_COMPARE(workers->heldCount(), 1); // the loaded state
        workers->runHeld();
        awaitTask(std::move(syncing));
        QTRY_COMPARE(workers->heldCount(), 1); // the ids the decryption runs over
        QVERIFY(!repo->decryptDone);
        workers->runHeld();

        QTRY_VERIFY(repo->decryptDone);
        QTRY_COMPARE(workers->heldCount(), 2); // the items made ready, then the ids let go
        QVERIFY(state().fullItems().isEmpty());
        std::thread worker([this] { workers->runHeld(); });
        worker.join();
        QTRY_COMPARE(state().fullItems().size(), ServerVaultNotifier::kSearchOnWorkerFrom);
        QCOMPARE(state().decryptProgress(), 1.0);
        QVERIFY(state().itemTextsReady());
        workers->runAll(); // what the texts replaced is let go there

        browsing().setSearchQuery(QStringLiteral("mail-17@"));
        QTRY_COMPARE(workers->heldCount(), 1);
        workers->runHeld();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("mail-17@"));
        QCOMPARE(view().filteredShells.size(), 1);
        QCOMPARE(view().filteredShells.constFirst().id, QStringLiteral("I17"));
    }

    // A lock while the background decryption runs: nothing it still hands over is published.
    void lockDuringBackgroundDecryptionPublishesNothingMore()
    {
        const QDateTime listed = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        QList<QList<VaultItem>> chunks;
        for (const QString id : {"A", "B"}) {
            VaultItemShell s = itemShell(id);
            s.revisionDate = listed;
            repo->result.shells.append(s);
            VaultItem full = item(id);
            full.revisionDate = listed;
            chunks.append({full});
        }
        repo->decryptChunks = chunks;
        // Each chunk is due for publishing at once, the one after the lock too.
        repo->afterChunk = [this](int) { clock->advance(ServerVaultNotifier::kDecryptPublishInterval); };
        awaitTask(notifier().sync());
        QTRY_VERIFY(state().fullItems().contains("A"));
        notifier().reset();
        QTRY_VERIFY(repo->decryptDone);
        QCoreApplication::processEvents();
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // While a create or save waits for the server, the state says so; afterwards the item is in
    // the lists, decrypted and selected, with the pending count read again.
    void createAndSavePublishTheItem_data()
    {
        QTest::addColumn<QString>("op");
        QTest::newRow("create") << "createItem";
        QTest::newRow("save") << "saveItem";
    }
    void createAndSavePublishTheItem()
    {
        QFETCH(QString, op);
        load();
        repo->hold = true;
        repo->queue = cache.get(); // the save goes to the offline queue
        auto running = run(op);
        QVERIFY(state().isSaving());
        repo->hold = false;
        awaitTask(std::move(running));

        const QString id = op == "createItem" ? "N" : "A";
        QVERIFY(!state().isSaving());
        QCOMPARE(view().selection.selectedItemId, std::optional<QString>(id));
        QVERIFY(state().fullItems().contains(id));
        const auto &shells = state().shells();
        QCOMPARE(shells.size(), op == "createItem" ? 3 : 2);
        QCOMPARE(shells.last().id, op == "createItem" ? QStringLiteral("N") : QStringLiteral("B"));
        if (op == "saveItem") {
            QCOMPARE(shells.first().name, QStringLiteral("A renamed"));
            QCOMPARE(state().fullItems().value("A").name, QStringLiteral("A renamed"));
            QCOMPARE(state().pendingWriteCount(), 1);
        } else {
            QCOMPARE(state().pendingWriteCount(), 0);
        }
    }

    void failedCreateOrSaveEndsSavingAndReportsTheFailure_data() { createAndSavePublishTheItem_data(); }
    void failedCreateOrSaveEndsSavingAndReportsTheFailure()
    {
        QFETCH(QString, op);
        load();
        repo->failing = {op};
        QCOMPARE(failureOf(run(op)), "HTTP 500: " + op);
        QVERIFY(!state().isSaving());
        QCOMPARE(state().shells().size(), 2);
        QCOMPARE(state().shells().first().name, QStringLiteral("A"));
        QVERIFY(!view().selection.selectedItemId);
    }

    void favouriteFlipsAndRevertsWhenTheSaveFails()
    {
        load();
        repo->failing = {"saveItem"};
        repo->hold = true;
        auto running = store().toggleFavorite(a);
        QVERIFY(state().shells().first().favorite);
        QVERIFY(state().fullItems().value("A").favorite);
        repo->hold = false;
        awaitTask(std::move(running)); // the failure is not passed on
        QVERIFY(!state().shells().first().favorite);
        QVERIFY(!state().fullItems().value("A").favorite);
        QCOMPARE(repo->calls, QStringList{"saveItem A"});

        // B is not decrypted: nothing is sent, nothing changes.
        repo->calls.clear();
        awaitTask(store().toggleFavorite(b));
        QVERIFY(repo->calls.isEmpty());
        QVERIFY(!state().shells().last().favorite);
    }

    // A sync and a filter change that land while a write waits are kept: the write applies its
    // change to the state it finds afterwards.
    void changesDuringAWriteAreKept_data()
    {
        QTest::addColumn<QString>("op");
        for (const char *op : {"createItem", "saveItem", "softDeleteItem", "restoreItem", "permanentDeleteItem",
                               "bulkSoftDelete", "bulkPermanentDelete", "toggleFavorite", "createFolder",
                               "renameFolder", "deleteFolder", "deleteCollection"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void changesDuringAWriteAreKept()
    {
        QFETCH(QString, op);
        load();
        browsing().toggleBulkSelection("A");
        repo->hold = true;
        if (op == "toggleFavorite")
            repo->failing = {"saveItem"};
        auto running = run(op);

        // Meanwhile: a sync brings C and keeps A decrypted, then the user searches and selects B.
        repo->result.shells = {itemShell("A", "F"), itemShell("B"), itemShell("C")};
        awaitTask(notifier().sync());
        awaitTask(notifier().ensureFullyDecrypted(a));
        browsing().setSearchQuery("c");
        browsing().selectItem(selectB);
        awaitTask(notifier().ensureFullyDecrypted(b));
        browsing().clearBulkSelection();
        repo->hold = false;
        awaitTask(std::move(running));

        QCOMPARE(view().filter.searchQuery, QStringLiteral("c"));
        QHash<QString, VaultItemShell> shells;
        for (const VaultItemShell &s : state().shells())
            shells.insert(s.id, s);
        QVERIFY(shells.contains("C"));
        if (op == "createItem")
            QVERIFY(shells.contains("N"));
        else if (op == "saveItem")
            QCOMPARE(shells.value("A").name, QStringLiteral("A renamed"));
        else if (op == "softDeleteItem" || op == "bulkSoftDelete")
            QVERIFY(shells.value("A").deletedDate);
        else if (op == "permanentDeleteItem" || op == "bulkPermanentDelete")
            QVERIFY(!shells.contains("A") && !state().fullItems().contains("A"));
        else if (op == "toggleFavorite")
            QVERIFY(!shells.value("A").favorite && state().fullItems().contains("A"));
        else if (op == "createFolder")
            QCOMPARE(state().folders().last(), (VaultFolder{"F2", "Renamed"}));
        else if (op == "renameFolder")
            QCOMPARE(state().folders(), (QList<VaultFolder>{{"F", "Renamed"}}));
        else if (op == "deleteFolder")
            QVERIFY(state().folders().isEmpty());
        else if (op == "deleteCollection")
            QVERIFY(state().collections().isEmpty());
        if (op.startsWith("bulk"))
            QVERIFY(view().selection.bulkSelectedIds.isEmpty());
        // Create and save select their item, the trash and delete routes clear the selection,
        // the rest keep the one made meanwhile.
        std::optional<QString> selected = QStringLiteral("B");
        if (op == "createItem")
            selected = QStringLiteral("N");
        else if (op == "saveItem")
            selected = QStringLiteral("A");
        else if (op.contains("Delete") || op == "restoreItem")
            selected = std::nullopt;
        QCOMPARE(view().selection.selectedItemId, selected);
    }

    void lockDuringAWritePublishesNothing_data() { changesDuringAWriteAreKept_data(); }
    void lockDuringAWritePublishesNothing()
    {
        QFETCH(QString, op);
        load();
        browsing().toggleBulkSelection("A");
        repo->hold = true;
        repo->failing = {"saveItem"}; // the favourite's revert must not publish either
        auto running = run(op);
        notifier().reset();
        repo->hold = false;
        try {
            awaitTask(std::move(running));
        } catch (const CodedException &) {
        }
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // A write that ends after a lock and the next sign-in's sync: the next session's vault stays
    // as that sync listed it, whether the write succeeded or was taken back.
    void writeEndingInTheNextSessionPublishesNothing_data()
    {
        QTest::addColumn<QString>("op");
        for (const char *op : {"createItem", "saveItem", "softDeleteItem", "restoreItem", "permanentDeleteItem",
                               "toggleFavorite", "createFolder"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void writeEndingInTheNextSessionPublishesNothing()
    {
        QFETCH(QString, op);
        load();
        repo->hold = true;
        if (op == "toggleFavorite")
            repo->failing = {"saveItem"}; // what is published after the wait is the revert
        auto running = run(op);
        notifier().reset();
        // The next session lists A in the trash and as a favourite, so that any of the writes
        // published into it would show.
        VaultItemShell trashedFavourite = itemShell("A", "F");
        trashedFavourite.deletedDate = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        trashedFavourite.favorite = true;
        repo->result.shells = {trashedFavourite, itemShell("B")};
        awaitTask(notifier().sync());
        awaitTask(notifier().ensureFullyDecrypted(a));
        const ServerVaultStateLoaded listed = state();
        repo->hold = false;
        awaitTask(std::move(running));

        QCOMPARE(state().shells(), listed.shells());
        QCOMPARE(state().fullItems().value("A"), listed.fullItems().value("A"));
        QCOMPARE(state().fullItems().size(), listed.fullItems().size());
        QCOMPARE(state().folders(), listed.folders());
        QCOMPARE(view().selection.selectedItemId, std::optional<QString>());
        QVERIFY(!state().isSaving());
    }

    // Without a loaded vault: creation fails, the rest either does nothing or only calls the server.
    void writesWithoutALoadedVault_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("call");
        const QString none = QStringLiteral("(no failure)");
        QTest::newRow("createItem") << "createItem"
                                    << "vault_not_loaded"
                                    << "";
        QTest::newRow("saveItem") << "saveItem"
                                  << "vault_not_loaded"
                                  << "";
        QTest::newRow("createFolder") << "createFolder"
                                      << "vault_not_loaded"
                                      << "";
        QTest::newRow("softDeleteItem") << "softDeleteItem" << none << "softDeleteItem A";
        QTest::newRow("restoreItem") << "restoreItem" << none << "restoreItem A";
        QTest::newRow("permanentDeleteItem") << "permanentDeleteItem" << none << "permanentDeleteItem A";
        for (const char *op : {"bulkSoftDelete", "bulkPermanentDelete", "toggleFavorite", "renameFolder",
                               "deleteFolder", "deleteCollection"})
            QTest::newRow(op) << QString::fromLatin1(op) << none << "";
    }
    void writesWithoutALoadedVault()
    {
        QFETCH(QString, op);
        QFETCH(QString, failure);
        QFETCH(QString, call);
        QCOMPARE(failureOf(run(op)), failure);
        QCOMPARE(repo->calls, call.isEmpty() ? QStringList() : QStringList{call});
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // An attachment change is followed by a sync, unless it failed.
    void attachmentChangesSyncAfterwards_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("fails");
        QTest::newRow("upload") << "uploadAttachment" << false;
        QTest::newRow("upload fails") << "uploadAttachment" << true;
        QTest::newRow("delete") << "deleteAttachment" << false;
        QTest::newRow("delete fails") << "deleteAttachment" << true;
    }
    void attachmentChangesSyncAfterwards()
    {
        QFETCH(QString, op);
        QFETCH(bool, fails);
        load();
        browsing().setSearchQuery("x");
        if (fails)
            repo->failing = {op};
        QCOMPARE(failureOf(run(op)), fails ? "HTTP 500: " + op : QStringLiteral("(no failure)"));
        const QStringList expected = fails ? QStringList{op + " A"} : QStringList{op + " A", "sync"};
        QCOMPARE(repo->calls, expected);
        // The sync that follows keeps what the person was searching for.
        QCOMPARE(view().filter.searchQuery, QStringLiteral("x"));
    }

    void downloadGivesTheRepositorysResult()
    {
        const AttachmentItem attachment{"att", "a.txt"};
        QCOMPARE(awaitTask(server().downloadAttachment(a, attachment)), QByteArray("plain"));
        repo->failing = {"downloadAttachment"};
        QCOMPARE(failureOf(run("downloadAttachment")), QStringLiteral("HTTP 500: downloadAttachment"));
        QCOMPARE(repo->calls.size(), 2);
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultNotifierWrites)
#include "tst_server_vault_notifier_writes.moc"
