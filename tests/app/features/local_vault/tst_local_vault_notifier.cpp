#include "local_vault_test_env.h"
#include "support/fake_clipboard.h"
#include "support/held_worker_runner.h"
#include "support/scoped_time_zone.h"

#include "core/errors.h"
#include "features/local_vault/domain/local_vault_store.h"
#include "features/vault/domain/vault_search.h"
#include "test_main/olvarin_test.h"

#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

namespace {

QStringList names(const QList<VaultItem> &items)
{
    QStringList out;
    for (const VaultItem &item : items)
        out << item.name;
    return out;
}

int distinctNames(const QList<VaultItem> &items)
{
    const QStringList all = names(items);
    return int(QSet<QString>(all.begin(), all.end()).size());
}

// Creates a vault and fills its file with `count` logins named "item <n>", n = 0 first written.
void createFilledVault(LocalTestEnv &env, int count)
{
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    for (int i = 0; i < count; ++i) {
        VaultItem item = standaloneTestItem(QStringLiteral("item %1").arg(i));
        item.id = QStringLiteral("id%1").arg(i);
        awaitTask(env.db->upsertItem(item, env.crypto(), env.clock->now()));
    }
}

// Holds the vault file's write lock from a second connection, so that a write started meanwhile
// waits in SQLite's busy handler until release() instead of finishing on its own schedule.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHolder()
    {
        release();
        sqlite3_close(m_db);
    }
    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// The search texts the vault published beside its items, and those the items give afresh.
void compareSearchTexts(const LocalVaultLoaded &s)
{
    const QStringList *ready = s.readySearchTexts();
    QVERIFY2(ready, "the texts were not published with the items");
    QStringList fresh;
    for (const VaultItem &item : s.items)
        fresh << VaultSearch::searchTextOf(item, VaultSearchRules::localVault());
    QCOMPARE(*ready, fresh);
}

// Runs `task` to its end while running every job the runner holds as soon as it is handed over.
void awaitWithHeldJobs(HeldWorkerRunner &runner, QCoro::Task<> task)
{
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&runner] { runner.runAll(); });
    pump.start(0);
    awaitTask(std::move(task));
}

// Names of a vault made by createFilledVault, newest write first.
QStringList filledNames(int count)
{
    QStringList out;
    for (int i = count - 1; i >= 0; --i)
        out << QStringLiteral("item %1").arg(i);
    return out;
}

void relock(LocalTestEnv &env)
{
    env.vault().lock();
    awaitTask(env.auth().login(kLocalVaultPassword));
    QVERIFY(std::holds_alternative<LocalAuthDone>(env.authState()));
}

} // namespace

class TestLocalVaultNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unlockReadsFirstPageThenPages();
    void emptyVault();
    void unreadableRowsNeverDuplicate();
    void saveNewAndChangedItems();
    void savesAfterTheClockWentBack_data();
    void savesAfterTheClockWentBack();
    void saveRequiresLoadedVault();
    void bulkWritePublishesOnceAtTheEnd();
    void bulkWriteEndedByLockPublishesNothing();
    void largeBulkWriteReachesTheListInBatches();
    void bigVaultListsBulkWritesFromAWorker();
    void bigVaultFreesTheReplacedListOnAWorker_data();
    void bigVaultFreesTheReplacedListOnAWorker();
    void everythingTheEditorKeepsSurvivesUnlock();
    void deleteItems();
    void foldersAndFilters();
    void searchLoadsEveryPage();
    void searchTextsFollowEveryChange();
    void loadingEverythingReadsGrowingPages();
    void lockEndsTheSession();
    void lockTakesACopiedSecretOffTheClipboard_data();
    void lockTakesACopiedSecretOffTheClipboard();
    void sessionEndDuringAPageMerge_data();
    void sessionEndDuringAPageMerge();
    void writeDuringAPageMerge_data();
    void writeDuringAPageMerge();
    void saveFinishingAfterLockIsDropped();
};

void TestLocalVaultNotifier::unlockReadsFirstPageThenPages()
{
    LocalTestEnv env;
    createFilledVault(env, 450);
    relock(env);

    LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), 200);
    QCOMPARE(s.totalCount, 450);
    QVERIFY(s.hasMore);
    QCOMPARE(s.items.first().name, QStringLiteral("item 449"));

    awaitTask(env.vault().loadMore());
    QCOMPARE(env.loaded().items.size(), 400);
    QVERIFY(env.loaded().hasMore);
    awaitTask(env.vault().loadMore());
    s = env.loaded();
    QCOMPARE(s.items.size(), 450);
    QVERIFY(!s.hasMore);
    QVERIFY(!s.isLoadingMore);
    QCOMPARE(s.items.last().name, QStringLiteral("item 0"));
    QCOMPARE(distinctNames(s.items), 450);
    // The pages bring the items by id with them, joined on the worker that joins the pages.
    const LocalVaultLoaded paged = env.loaded();
    const VaultItemMap *byId = paged.readyItemsById();
    QVERIFY2(byId, "the items by id were not published with the pages");
    QCOMPARE(byId->size(), paged.items.size());
    for (const VaultItem &item : paged.items)
        QCOMPARE(byId->value(item.id), item);

    awaitTask(env.vault().loadMore());
    QCOMPARE(env.loaded(), s);
}

void TestLocalVaultNotifier::emptyVault()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    const LocalVaultLoaded s = env.loaded();
    QVERIFY(s.items.isEmpty());
    QCOMPARE(s.totalCount, 0);
    QVERIFY(!s.hasMore);
}

void TestLocalVaultNotifier::unreadableRowsNeverDuplicate()
{
    LocalTestEnv env;
    createFilledVault(env, 300);
    // Rows sealed under another key sit between readable ones.
    LocalCrypto foreign;
    awaitTask(foreign.deriveKeys(QStringLiteral("other"), LocalCrypto::generateSaltHex()));
    for (int i = 0; i < 50; ++i) {
        VaultItem item = standaloneTestItem(QStringLiteral("foreign %1").arg(i));
        item.id = QStringLiteral("foreign%1").arg(i);
        awaitTask(env.db->upsertItem(item, foreign, env.clock->now()));
    }
    for (int i = 300; i < 400; ++i) {
        VaultItem item = standaloneTestItem(QStringLiteral("item %1").arg(i));
        item.id = QStringLiteral("id%1").arg(i);
        awaitTask(env.db->upsertItem(item, env.crypto(), env.clock->now()));
    }
    relock(env);
    QCOMPARE(env.loaded().totalCount, 450);
    QCOMPARE(env.loaded().items.size(), 150);

    awaitTask(env.vault().ensureAllLoaded());
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), 400);
    QCOMPARE(distinctNames(s.items), 400);
    QVERIFY(!s.hasMore);
}

void TestLocalVaultNotifier::saveNewAndChangedItems()
{
    LocalTestEnv env;
    createFilledVault(env, 3);
    relock(env);
    VaultBrowsing &browsing = env.browsing();

    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("fresh"))));
    LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), 4);
    QCOMPARE(s.totalCount, 4);
    const VaultItem created = s.items.first();
    QCOMPARE(created.name, QStringLiteral("fresh"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(created.id).hasMatch());
    // Dated by the application's clock, as the file's order of writes is.
    QCOMPARE(created.revisionDate, env.clock->now());
    // The page shows the item saved.
    QCOMPARE(browsing.selection().selectedItemId, created.id);
    QCOMPARE(env.container->read(vaultStoreProvider).decryptedItem(created.id), created);
    QVERIFY(!s.isSaving);

    const VaultItem renamed = created.copyWith({.name = QStringLiteral("renamed")});
    awaitTask(env.store().store(renamed));
    s = env.loaded();
    QCOMPARE(s.items.size(), 4);
    QCOMPARE(s.totalCount, 4);
    QCOMPARE(s.items.first().id, created.id);
    QCOMPARE(s.items.first().name, QStringLiteral("renamed"));

    // Changing an item in the middle keeps its place in memory; the file moves it first.
    const VaultItem middle = s.items.at(2).copyWith({.notes = QStringLiteral("note")});
    awaitTask(env.store().store(middle));
    QCOMPARE(env.loaded().items.at(2).notes, QStringLiteral("note"));
    relock(env);
    QCOMPARE(env.loaded().items.first().id, middle.id);
    QCOMPARE(env.loaded().items.size(), 4);
}

void TestLocalVaultNotifier::savesAfterTheClockWentBack_data()
{
    QTest::addColumn<QByteArray>("zoneBefore");
    QTest::addColumn<QByteArray>("zoneAfter");
    QTest::addColumn<int>("clockMinutes");
    QTest::addColumn<bool>("localTimeFile");
    QTest::newRow("clock set back an hour") << QByteArray("UTC") << QByteArray("UTC") << -60 << false;
    QTest::newRow("journey west") << QByteArray("Europe/Berlin") << QByteArray("America/New_York") << 1 << false;
    // Files written before held the local time of each write.
    QTest::newRow("local-time file, journey west")
        << QByteArray("Europe/Berlin") << QByteArray("America/New_York") << 1 << true;
    QTest::newRow("local-time file, clock set back")
        << QByteArray("Asia/Tokyo") << QByteArray("Asia/Tokyo") << -60 << true;
}

// Saves after local time or the clock went back, with a page still unread: every item is listed
// once, in the order the file gives, before and after the next unlock.
void TestLocalVaultNotifier::savesAfterTheClockWentBack()
{
    QFETCH(QByteArray, zoneBefore);
    QFETCH(QByteArray, zoneAfter);
    QFETCH(int, clockMinutes);
    QFETCH(bool, localTimeFile);
    auto zone = std::make_unique<ScopedTimeZone>(zoneBefore);
    LocalTestEnv env;
    env.clock->advance(std::chrono::milliseconds(env.clock->now().msecsTo(QDateTime::currentDateTimeUtc())));
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    const int count = LocalVaultNotifier::kPageSize + 50;
    for (int i = 0; i < count; ++i) {
        VaultItem item = standaloneTestItem(QStringLiteral("item %1").arg(i));
        item.id = QStringLiteral("id%1").arg(i);
        awaitTask(env.db->upsertItem(item, env.crypto(), env.clock->now()));
        env.clock->advance(std::chrono::milliseconds(10));
    }
    if (localTimeFile) {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(env.dbPath().toUtf8().constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw,
                              "UPDATE items SET updated_at = strftime('%Y-%m-%dT%H:%M:%f', substr(updated_at, 1, 23), "
                              "'localtime')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
    }
    relock(env);
    QCOMPARE(env.loaded().items.size(), LocalVaultNotifier::kPageSize);

    zone = std::make_unique<ScopedTimeZone>(zoneAfter);
    env.clock->advance(std::chrono::minutes(clockMinutes));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("new 0"))));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("new 1"))));

    const QStringList inFile = names(awaitTask(env.db->loadItems(env.crypto())));
    QCOMPARE(inFile.mid(0, 3), (QStringList{"new 1", "new 0", QStringLiteral("item %1").arg(count - 1)}));
    awaitTask(env.vault().ensureAllLoaded());
    QCOMPARE(names(env.loaded().items), inFile);
    QCOMPARE(distinctNames(env.loaded().items), count + 2);
    QCOMPARE(env.loaded().totalCount, count + 2);

    relock(env);
    awaitTask(env.vault().ensureAllLoaded());
    QCOMPARE(names(env.loaded().items), inFile);
}

void TestLocalVaultNotifier::bulkWritePublishesOnceAtTheEnd()
{
    LocalTestEnv env;
    createFilledVault(env, 2);
    relock(env);
    const QString selected = env.loaded().items.last().id;
    VaultBrowsing &browsing = env.browsing();
    browsing.selectItem(selected);
    int publications = 0;
    const auto subscription = env.container->listen(localVaultNotifierProvider,
                                                    [&](const LocalVaultState &) { ++publications; });
    {
        const auto outer = env.store().bulkWrites();
        {
            const auto inner = env.store().bulkWrites();
            awaitTask(env.store().store(standaloneTestItem(QStringLiteral("a"))));
        }
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("b"))));
        // A change to a listed item is not held back.
        const VaultItem changed = env.loaded().items.first().copyWith({.notes = QStringLiteral("n")});
        awaitTask(env.store().store(changed));
        const int changePublications = publications;
        QCOMPARE(env.loaded().items.size(), 2);
        QCOMPARE(env.loaded().totalCount, 2);
        QVERIFY(changePublications > 0);
        publications = 0;
    }
    QCOMPARE(publications, 1);
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(names(s.items).mid(0, 2), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(s.items.size(), 4);
    QCOMPARE(s.totalCount, 4);
    // The last single save selected its item; bulk saves select none.
    QVERIFY(browsing.selection().selectedItemId.has_value());
    QVERIFY(browsing.selection().selectedItemId != s.items.first().id);

    // The page boundary moved with the rows written in front of it: reading on finds no repeat.
    relock(env);
    awaitTask(env.vault().ensureAllLoaded());
    QCOMPARE(distinctNames(env.loaded().items), 4);
}

void TestLocalVaultNotifier::bulkWriteEndedByLockPublishesNothing()
{
    LocalTestEnv env;
    createFilledVault(env, 0);
    {
        const auto bulk = env.store().bulkWrites();
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("held"))));
        env.vault().lock();
        awaitTask(env.auth().login(kLocalVaultPassword));
        QCOMPARE(env.loaded().items.size(), 1); // written before the lock, read back from the file
    }
    // Nothing of the ended session is published on top of the new one.
    QCOMPARE(env.loaded().items.size(), 1);
    QCOMPARE(env.loaded().totalCount, 1);
}

// A large import shows in the list while it runs, in batches, and ends with every item listed
// once; a lock after a batch keeps the rest of the import out of the next session.
void TestLocalVaultNotifier::largeBulkWriteReachesTheListInBatches()
{
    constexpr int kBatch = LocalVaultStore::kBulkBatch;
    LocalTestEnv env;
    createFilledVault(env, 0);
    int publications = 0;
    const auto subscription = env.container->listen(localVaultNotifierProvider,
                                                    [&](const LocalVaultState &) { ++publications; });
    {
        const auto bulk = env.store().bulkWrites();
        for (int i = 0; i < kBatch + 2; ++i) {
            awaitTask(env.store().store(standaloneTestItem(QStringLiteral("item %1").arg(i))));
            // Nothing before a batch is full, the batch at once when it is.
            QCOMPARE(env.loaded().items.size(), i + 1 < kBatch ? 0 : kBatch);
        }
        QCOMPARE(env.loaded().totalCount, kBatch);
        QCOMPARE(publications, 1);
    }
    QCOMPARE(publications, 2);
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), kBatch + 2);
    QCOMPARE(s.totalCount, kBatch + 2);
    QCOMPARE(distinctNames(s.items), kBatch + 2);
    QCOMPARE(s.items.first().name, QStringLiteral("item %1").arg(kBatch + 1)); // newest first
    QCOMPARE(s.items.last().name, QStringLiteral("item 0"));
    const QString last = QStringLiteral("item %1").arg(kBatch + 1);
    env.browsing().setSearchQuery(last);
    QCOMPARE(names(env.listedItems()), QStringList{last});

    relock(env);
    {
        const auto bulk = env.store().bulkWrites();
        for (int i = 0; i < kBatch + 1; ++i)
            awaitTask(env.store().store(standaloneTestItem(QStringLiteral("more %1").arg(i))));
        QCOMPARE(env.loaded().items.size(), LocalVaultNotifier::kPageSize + kBatch);
        env.vault().lock();
        awaitTask(env.auth().login(kLocalVaultPassword));
        publications = 0;
    }
    QCOMPARE(publications, 0);
    QCOMPARE(env.loaded().totalCount, 2 * kBatch + 3); // every item written, read back from the file
    QCOMPARE(env.loaded().items.size(), LocalVaultNotifier::kPageSize);
}

// In a big vault the items written in bulk are put in front of the list on a worker: while the
// worker holds them, the list stays as it was; a single save landing meanwhile makes the worker
// start again from the list with it; the list then holds every item once, newest first, with the
// search texts and the shells made beside it.
void TestLocalVaultNotifier::bigVaultListsBulkWritesFromAWorker()
{
    constexpr int kCount = LocalVaultStore::kListOnWorkerFrom;
    constexpr int kBatch = LocalVaultStore::kBulkBatch;
    auto runner = std::make_shared<HeldWorkerRunner>();
    LocalTestEnv env({workerRunnerProvider.overrideWithValue(std::shared_ptr<WorkerRunner>(runner))});
    createFilledVault(env, 0);
    QStringList expected;
    {
        const auto bulk = env.store().bulkWrites();
        for (int i = 0; i < kCount; ++i) {
            const QString name = QStringLiteral("item %1").arg(i);
            awaitTask(env.store().store(standaloneTestItem(name)));
            expected.prepend(name);
        }
    }
    QCOMPARE(runner->heldCount(), 1);
    QCOMPARE(env.loaded().items.size(), kBatch); // the first batch, small enough to join here
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("single"))));
    expected.insert(kCount - kBatch, QStringLiteral("single"));
    runner->runHeld();
    QTRY_COMPARE(runner->heldCount(), 1); // the list changed: joined again
    QCOMPARE(env.loaded().items.size(), kBatch + 1);
    runner->runHeld();
    QTRY_COMPARE(env.loaded().items.size(), kCount + 1);

    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(names(s.items), expected);
    QCOMPARE(s.totalCount, kCount + 1);
    compareSearchTexts(s);
    const QList<VaultItemShell> *shells = s.readyShells();
    QVERIFY2(shells, "the shells were not published with the items");
    QCOMPARE(shells->size(), s.items.size());
    QCOMPARE(shells->constFirst(), VaultItemShell::fromItem(s.items.constFirst()));
    QCOMPARE(shells->constLast(), VaultItemShell::fromItem(s.items.constLast()));
    // The items by id come with them, so that the page need not hash the whole list.
    const VaultItemMap *byId = s.readyItemsById();
    QVERIFY2(byId, "the items by id were not published with the items");
    QCOMPARE(byId->size(), s.items.size());
    for (const VaultItem &item : s.items)
        QCOMPARE(byId->value(item.id), item);
    // A later write brings the published map up to date.
    {
        const auto bulk = env.store().bulkWrites();
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("late"))));
    }
    QCOMPARE(runner->heldCount(), 1);
    runner->runHeld();
    QTRY_COMPARE(env.loaded().items.size(), kCount + 2);
    const LocalVaultLoaded later = env.loaded();
    byId = later.readyItemsById();
    QVERIFY2(byId, "the items by id were not published with the later write");
    QCOMPARE(byId->size(), later.items.size());
    QCOMPARE(byId->value(later.items.constFirst().id), later.items.constFirst());
    QCOMPARE(byId->value(later.items.constLast().id), later.items.constLast());
}

void TestLocalVaultNotifier::bigVaultFreesTheReplacedListOnAWorker_data()
{
    QTest::addColumn<bool>("bulk");
    QTest::addColumn<bool>("sessionEnds"); // while the batch is joined to the list
    QTest::newRow("single save") << false << false;
    QTest::newRow("batch of a bulk write") << true << false;
    QTest::newRow("batch joined after the session ended") << true << true;
}

// The last reference to a big vault's list, let go of on the UI thread, freed every item there
// and froze the window during a large import: the list a write replaces, and a list joined for a
// session that ended, are let go of on a worker.
void TestLocalVaultNotifier::bigVaultFreesTheReplacedListOnAWorker()
{
    QFETCH(bool, bulk);
    QFETCH(bool, sessionEnds);
    constexpr int kCount = LocalVaultStore::kListOnWorkerFrom;
    auto runner = std::make_shared<HeldWorkerRunner>();
    LocalTestEnv env({workerRunnerProvider.overrideWithValue(std::shared_ptr<WorkerRunner>(runner))});
    createFilledVault(env, kCount);
    relock(env);
    awaitWithHeldJobs(*runner, env.vault().ensureAllLoaded());
    QCOMPARE(runner->heldCount(), 0);
    QList<VaultItem> replaced = env.loaded().items;
    QCOMPARE(replaced.size(), kCount);

    QStringList expected = filledNames(kCount);
    if (bulk) {
        {
            const auto scope = env.store().bulkWrites();
            awaitTask(env.store().store(standaloneTestItem(QStringLiteral("new"))));
        }
        QCOMPARE(runner->heldCount(), 1); // the joining of the list
        if (sessionEnds)
            relock(env);
        runner->runHeld();
        if (!sessionEnds)
            QTRY_COMPARE(env.loaded().items.size(), kCount + 1);
    } else {
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("new"))));
    }
    if (sessionEnds) {
        // The new session lists the first page, the new item in front.
        expected = expected.mid(0, LocalVaultNotifier::kPageSize - 1);
        QTRY_COMPARE(runner->heldCount(), 1);
    }
    expected.prepend(QStringLiteral("new"));
    QCOMPARE(names(env.loaded().items), expected);

    QVERIFY2(!replaced.isDetached(), "the replaced list was let go of on the UI thread");
    runner->runAll();
    QVERIFY2(replaced.isDetached(), "the worker did not let go of the replaced list");
}

void TestLocalVaultNotifier::saveRequiresLoadedVault()
{
    LocalTestEnv env;
    try {
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("x"))));
        QFAIL("saving into a locked vault succeeded");
    } catch (const CodedException &e) {
        QCOMPARE(e.displayText(), QStringLiteral("Exception: vault_not_loaded"));
    }
    QVERIFY(std::holds_alternative<LocalVaultLocked>(env.vaultState()));
}

void TestLocalVaultNotifier::everythingTheEditorKeepsSurvivesUnlock()
{
    LocalTestEnv env;
    createFilledVault(env, 0);
    VaultItem identity = standaloneTestItem(QStringLiteral("me"), CipherType::Identity);
    IdentityDetails details;
    details.address1 = QStringLiteral("1 Road");
    details.address3 = QStringLiteral("Building C");
    identity.identity = details;
    identity.fields = {CustomField{QStringLiteral("member no"), QStringLiteral("42"), CustomFieldType::Hidden, {}}};
    identity.tags = {QStringLiteral("family")};
    VaultItem key = standaloneTestItem(QStringLiteral("server key"), CipherType::SshKey);
    key.sshKey = SshKeyDetails{QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"),
                               QStringLiteral("ssh-ed25519 AAAA"), QStringLiteral("SHA256:abc")};
    awaitTask(env.store().store(identity));
    awaitTask(env.store().store(key));
    relock(env);

    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), 2);
    QCOMPARE(s.items.at(0).sshKey, key.sshKey);
    QCOMPARE(s.items.at(1).identity->address3, QStringLiteral("Building C"));
    QCOMPARE(s.items.at(1).fields, identity.fields);
    QCOMPARE(s.items.at(1).tags, identity.tags);
}

void TestLocalVaultNotifier::deleteItems()
{
    LocalTestEnv env;
    createFilledVault(env, 250);
    relock(env);
    const QString selected = env.loaded().items.at(1).id;
    VaultBrowsing &browsing = env.browsing();
    browsing.selectItem(selected);
    QCOMPARE(browsing.selection().selectedItemId, selected);
    awaitTask(env.store().deleteForever(selected));
    LocalVaultLoaded s = env.loaded();
    QVERIFY(!browsing.selection().selectedItemId);
    QCOMPARE(s.items.size(), 199);
    QCOMPARE(s.totalCount, 249);

    // A row that was never loaded goes from the file; the count stays.
    awaitTask(env.store().deleteForever(QStringLiteral("id0")));
    QCOMPARE(env.loaded().totalCount, 249);
    QCOMPARE(awaitTask(env.db->countItems()), 248);

    awaitTask(env.vault().ensureAllLoaded());
    s = env.loaded();
    QCOMPARE(s.items.size(), 248);
    QVERIFY(!names(s.items).contains(QStringLiteral("item 0")));
}

void TestLocalVaultNotifier::foldersAndFilters()
{
    LocalTestEnv env;
    createFilledVault(env, 0);
    awaitTask(env.store().createFolder(QStringLiteral("Banking")));
    const VaultFolder banking = env.loaded().folders.first();
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("plain"))));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("acct"), CipherType::Card, banking.id)));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote)));

    VaultBrowsing &browsing = env.browsing();
    browsing.setTypeFilter(CipherType::Card);
    QCOMPARE(names(env.listedItems()), QStringList{"acct"});
    browsing.setFolderFilter(QString());
    QCOMPARE(names(env.listedItems()), (QStringList{"memo", "plain"}));
    browsing.setFolderFilter(std::nullopt);
    browsing.setSearchQuery(QStringLiteral("BANK"));
    QCOMPARE(names(env.listedItems()), QStringList{"acct"});
    browsing.setSearchQuery(QStringLiteral("plain.example"));
    QCOMPARE(names(env.listedItems()), QStringList{"plain"});
    // The whole list, read beside the page (the detail's folder names), does not make the page's
    // list again.
    const VaultShellList listed = browsing.view().filteredShells;
    QCOMPARE(env.store().listing(VaultFilter()).filteredShells.size(), 3);
    QVERIFY(browsing.view().filteredShells.isSharedWith(listed));

    relock(env);
    QCOMPARE(env.loaded().folders, QList<VaultFolder>{banking});
}

void TestLocalVaultNotifier::searchLoadsEveryPage()
{
    LocalTestEnv env;
    createFilledVault(env, 420);
    relock(env);
    env.browsing().setSearchQuery(QStringLiteral("item 3"));
    QTRY_VERIFY(!env.loaded().hasMore);
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(s.items.size(), 420);
    // "item 3", "item 30".."item 39", "item 300".."item 399"
    QCOMPARE(env.listedItems().size(), 1 + 10 + 100);
    QCOMPARE(env.browsing().view().filteredShells.size(), 1 + 10 + 100);
}

// The texts are prepared where the items are read or written and carried from state to state;
// one put beside the wrong item would make a search find the wrong items.
void TestLocalVaultNotifier::searchTextsFollowEveryChange()
{
    LocalTestEnv env;
    createFilledVault(env, 250);
    relock(env);
    compareSearchTexts(env.loaded());
    awaitTask(env.vault().loadMore());
    compareSearchTexts(env.loaded());
    QCOMPARE(env.loaded().items.size(), 250);

    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("fresh"))));
    compareSearchTexts(env.loaded());
    // "item 20", from the page read last, is renamed after "item 130" is deleted.
    const VaultItem renamed = env.loaded().items.at(230).copyWith({.name = QStringLiteral("Renamed")});
    awaitTask(env.store().deleteForever(env.loaded().items.at(120).id));
    compareSearchTexts(env.loaded());
    awaitTask(env.store().store(renamed));
    compareSearchTexts(env.loaded());
    {
        const auto bulk = env.store().bulkWrites();
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("bulk a"))));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("bulk b"))));
    }
    compareSearchTexts(env.loaded());
    QCOMPARE(env.loaded().items.size(), 252);

    env.browsing().setSearchQuery(QStringLiteral("RENAMED"));
    QCOMPARE(names(env.listedItems()), QStringList{"Renamed"});
    env.browsing().setSearchQuery(QStringLiteral("item 130"));
    QVERIFY(env.listedItems().isEmpty());
    env.browsing().setSearchQuery(QStringLiteral("bulk"));
    QCOMPARE(names(env.listedItems()), (QStringList{"bulk b", "bulk a"}));
}

// Each state copies every loaded item and redraws the list: pages that grow with what is loaded
// keep the states few, where pages of the first page's size made one per 200 rows.
void TestLocalVaultNotifier::loadingEverythingReadsGrowingPages()
{
    LocalTestEnv env;
    createFilledVault(env, 1700);
    relock(env);
    int states = 0;
    QObject::connect(&env.vault(), &NotifierBase::changed, [&] { ++states; });
    awaitTask(env.vault().ensureAllLoaded());
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(distinctNames(s.items), 1700);
    QVERIFY(!s.hasMore);
    // Pages of 200, 400, 800 and the last 100, each announced and then published.
    QCOMPARE(states, 8);
}

void TestLocalVaultNotifier::sessionEndDuringAPageMerge_data()
{
    QTest::addColumn<bool>("unlockAgain");
    QTest::newRow("locked") << false;
    QTest::newRow("locked and unlocked again") << true;
}

// The merge of a page started in the ended session publishes nothing, also into a new session.
void TestLocalVaultNotifier::sessionEndDuringAPageMerge()
{
    QFETCH(bool, unlockAgain);
    auto runner = std::make_shared<HeldWorkerRunner>();
    LocalTestEnv env({workerRunnerProvider.overrideWithValue(std::shared_ptr<WorkerRunner>(runner))});
    createFilledVault(env, 450);
    relock(env);

    auto loading = env.vault().loadMore();
    QTRY_COMPARE_WITH_TIMEOUT(runner->heldCount(), 1, 30000);
    env.vault().lock();
    if (unlockAgain)
        relock(env);
    awaitWithHeldJobs(*runner, std::move(loading));

    if (!unlockAgain) {
        QVERIFY(std::holds_alternative<LocalVaultLocked>(env.vaultState()));
        return;
    }
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(names(s.items), filledNames(450).mid(0, 200));
    QCOMPARE(s.rowOffset, 200);
    QVERIFY(s.hasMore);
    QVERIFY(!s.isLoadingMore);
}

void TestLocalVaultNotifier::writeDuringAPageMerge_data()
{
    QTest::addColumn<QString>("id"); // empty: a new item
    QTest::addColumn<bool>("deleted");
    // The item's place in the list once everything is loaded, -1 when it is gone.
    QTest::addColumn<int>("at");
    // The vault holds "item 449" (newest, first page) to "item 0"; the page being merged holds
    // "item 249" to "item 50".
    QTest::newRow("new item") << QString() << false << 0;
    QTest::newRow("loaded item changed") << QStringLiteral("id440") << false << 9;
    QTest::newRow("item of the page changed") << QStringLiteral("id100") << false << 349;
    QTest::newRow("unread item changed") << QStringLiteral("id10") << false << 0;
    QTest::newRow("loaded item deleted") << QStringLiteral("id440") << true << -1;
    QTest::newRow("item of the page deleted") << QStringLiteral("id100") << true << -1;
}

// A write that lands while a page is merged off the UI thread is in the list that is published,
// and the list ends with every item once, in the order the writes made.
void TestLocalVaultNotifier::writeDuringAPageMerge()
{
    QFETCH(QString, id);
    QFETCH(bool, deleted);
    QFETCH(int, at);
    auto runner = std::make_shared<HeldWorkerRunner>();
    LocalTestEnv env({workerRunnerProvider.overrideWithValue(std::shared_ptr<WorkerRunner>(runner))});
    createFilledVault(env, 450);
    relock(env);

    auto loading = env.vault().loadMore();
    QTRY_COMPARE_WITH_TIMEOUT(runner->heldCount(), 1, 30000);
    const QString oldName = id.isEmpty() ? QString() : QStringLiteral("item %1").arg(id.mid(2));
    if (deleted) {
        awaitTask(env.store().deleteForever(id));
    } else {
        VaultItem item = standaloneTestItem(QStringLiteral("written"));
        item.id = id;
        awaitTask(env.store().store(item));
    }
    awaitWithHeldJobs(*runner, std::move(loading));
    const LocalVaultLoaded afterPage = env.loaded();
    QVERIFY(!afterPage.isLoadingMore);
    QCOMPARE(names(afterPage.items).contains(QStringLiteral("written")), !deleted);
    awaitWithHeldJobs(*runner, env.vault().ensureAllLoaded());

    QStringList expected = filledNames(450);
    if (!oldName.isEmpty())
        expected.removeOne(oldName);
    if (!deleted)
        expected.insert(at, QStringLiteral("written"));
    const LocalVaultLoaded s = env.loaded();
    QCOMPARE(names(s.items), expected);
    QCOMPARE(s.totalCount, expected.size());
    QVERIFY(!s.hasMore);
    QCOMPARE(awaitTask(env.db->countItems()), expected.size());
}

void TestLocalVaultNotifier::lockEndsTheSession()
{
    LocalTestEnv env;
    createFilledVault(env, 0);
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("login"))));

    env.vault().lock();
    QCOMPARE(env.clock->activeTimers(), 0);
    QVERIFY(std::holds_alternative<LocalVaultLocked>(env.vaultState()));
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
    QVERIFY(!env.crypto().isUnlocked());
}

void TestLocalVaultNotifier::lockTakesACopiedSecretOffTheClipboard_data()
{
    QTest::addColumn<QString>("userCopiedThen"); // empty: nothing
    QTest::addColumn<QString>("left");
    QTest::newRow("the copied secret") << ""
                                       << "";
    QTest::newRow("text the user copied since") << "notes"
                                                << "notes";
}

void TestLocalVaultNotifier::lockTakesACopiedSecretOffTheClipboard()
{
    QFETCH(QString, userCopiedThen);
    QFETCH(QString, left);
    auto clipboard = std::make_shared<FakeClipboard>();
    LocalTestEnv env({clipboardProvider.overrideWithValue(clipboard)});
    createFilledVault(env, 0);
    awaitTask(env.vault().copyToClipboard(QStringLiteral("hunter2")));
    QCOMPARE(clipboard->text(), QStringLiteral("hunter2"));
    if (!userCopiedThen.isEmpty())
        clipboard->setText(userCopiedThen);
    env.vault().lock();
    QCOMPARE(clipboard->text(), left);
}

void TestLocalVaultNotifier::saveFinishingAfterLockIsDropped()
{
    LocalTestEnv env;
    createFilledVault(env, 0);
    // Without the lock the worker may write the row before saveItem first suspends, and the
    // save then finishes before the vault is locked.
    WriteLockHolder writeLock(env.dbPath());
    QVERIFY(writeLock.isHeld());
    auto saving = env.store().store(standaloneTestItem(QStringLiteral("late")));
    QVERIFY(env.loaded().isSaving);
    env.vault().lock();
    writeLock.release();
    try {
        awaitTask(std::move(saving));
    } catch (const StateError &) {
        // The keys may already be gone when the record is sealed.
    }
    QVERIFY(std::holds_alternative<LocalVaultLocked>(env.vaultState()));
}

OLVARIN_TEST(TestLocalVaultNotifier)
#include "tst_local_vault_notifier.moc"
