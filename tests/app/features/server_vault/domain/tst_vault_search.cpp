#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_store.h"

#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "support/page_browsing.h"
#include "support/await_task.h"
#include "support/fake_server_vault.h"
#include "support/held_worker_runner.h"
#include "support/seeded_vault_notifier.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Two folders listed in name order opposite to that of their first items.
QList<VaultFolder> someFolders()
{
    return {VaultFolder{QStringLiteral("folder-z"), QStringLiteral("Zeta")},
            VaultFolder{QStringLiteral("folder-a"), QStringLiteral("Alpha")}};
}

// A vault large enough for its searches to run on the worker pool; its items lie in the two
// folders, in a folder no longer known, and in none.
QList<VaultItemShell> manyShells()
{
    const std::optional<QString> folders[] = {std::nullopt, QStringLiteral("folder-z"), QStringLiteral("folder-a"),
                                              QStringLiteral("folder-gone")};
    QList<VaultItemShell> shells;
    for (int i = 0; i < ServerVaultNotifier::kSearchOnWorkerFrom + 100; ++i) {
        VaultItemShell s;
        s.id = QStringLiteral("item-%1").arg(i);
        s.name = QStringLiteral("Item %1").arg(i);
        s.folderId = folders[i % 4];
        shells.append(s);
    }
    return shells;
}

// One item decrypted already: a search finds it by its username too.
VaultItem searchedItem()
{
    VaultItem item;
    item.id = QStringLiteral("item-7");
    item.name = QStringLiteral("Item 7");
    item.login = LoginDetails{.username = QStringLiteral("Alice@Example")};
    return item;
}

QStringList idsOf(const VaultShellList &shells)
{
    QStringList ids;
    for (const VaultItemShell &s : shells)
        ids.append(s.id);
    return ids;
}

// What a search for `query` over `state` finds, worked out on the spot.
QStringList freshSearch(const ServerVaultStateLoaded &state, const QString &query)
{
    const ServerVaultStateLoaded fresh(state.shells(), state.folders(), state.collections(), false, 0, nullptr);
    return idsOf(fresh.searchFor(VaultFilter{.searchQuery = query})->filteredShells());
}

} // namespace

class TestVaultSearch : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeServerVault> repo;
    std::shared_ptr<HeldWorkerRunner> workers;
    std::unique_ptr<ProviderContainer> container;
    PageBrowsing pageBrowsing;

    ServerVaultNotifier &notifier() { return container->read(serverVaultNotifierProvider.notifier); }
    const ServerVaultStateLoaded *state() { return loadedState(notifier().state()); }
    VaultBrowsing &browsing() { return pageBrowsing.of(*container); }
    VaultPageView view() { return browsing().view(); }

private Q_SLOTS:
    void init()
    {
        repo = std::make_shared<FakeServerVault>();
        workers = std::make_shared<HeldWorkerRunner>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repo)),
            workerRunnerProvider.overrideWithValue(workers),
            seededServerVaultNotifier(ServerVaultStateLoaded(manyShells(), someFolders(), {}, false, 0, nullptr)
                                          .withFullItem(searchedItem())),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
    }

    void searchPublishesQueryAndListTogether()
    {
        browsing().selectItem(QStringLiteral("item-5"));
        browsing().setSearchQuery(QStringLiteral("ITEM 12"));
        // Nothing changes until the list is there: the state never holds a query without it.
        QCOMPARE(view().filter.searchQuery, QString());
        QCOMPARE(workers->heldCount(), 1);
        workers->runHeld();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("ITEM 12"));
        QCOMPARE(idsOf(view().filteredShells), freshSearch(*state(), QStringLiteral("ITEM 12")));
        QVERIFY(!view().filteredShells.isEmpty());
        QVERIFY(!view().selection.selectedItemId);
    }

    void decryptedTextsAreSearchedOnTheWorkerToo()
    {
        browsing().setSearchQuery(QStringLiteral("alice@"));
        workers->runAll();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("alice@"));
        QCOMPARE(idsOf(view().filteredShells), QStringList{QStringLiteral("item-7")});
        // The next key narrows what the worker found, with the same texts.
        browsing().setSearchQuery(QStringLiteral("alice@e"));
        workers->runAll();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("alice@e"));
        QCOMPARE(idsOf(view().filteredShells), QStringList{QStringLiteral("item-7")});
    }

    // The worker hands the hits' folder groups over with them; the list then groups the hits
    // as it would on its own.
    void hitsComeWithTheirFolderGroups()
    {
        browsing().setSearchQuery(QStringLiteral("item 1"));
        workers->runAll();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("item 1"));
        const std::shared_ptr<const FolderGroups> groups = view().filteredGroups;
        QVERIFY(groups);
        VaultPageView page;
        page.filter.searchQuery = view().filter.searchQuery;
        page.contents.folders = state()->folders();
        page.filteredShells = view().filteredShells;
        const ListRows onItsOwn = listEntries(page);
        page.filteredGroups = groups;
        const ListRows handedOver = listEntries(page);
        QVERIFY(handedOver.entries == onItsOwn.entries);
        QStringList headers;
        for (const ListEntry &e : handedOver.entries)
            if (e.isHeader)
                headers << (e.folder ? e.folder->name : QStringLiteral("-"));
        // The unknown folder first, the folders by name, the items without folder last.
        QCOMPARE(headers, (QStringList{QStringLiteral("-"), QStringLiteral("Alpha"), QStringLiteral("Zeta"),
                                       QStringLiteral("-")}));
        QCOMPARE(handedOver.entries.size(), page.filteredShells.size() + 4);
    }

    // Whichever of two searches ends first, only the newer one's list is ever published.
    void newerKeyMakesOlderSearchObsolete_data()
    {
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::newRow("older ends first") << true;
        QTest::newRow("newer ends first") << false;
    }
    void newerKeyMakesOlderSearchObsolete()
    {
        QFETCH(bool, olderEndsFirst);
        int published = 0;
        const ProviderSubscription counting = container->listen(serverVaultNotifierProvider,
                                                                [&](const ServerVaultState &) { ++published; });
        browsing().setSearchQuery(QStringLiteral("item 1"));
        browsing().setSearchQuery(QStringLiteral("item 17"));
        QCOMPARE(workers->heldCount(), 2);
        workers->runHeld(olderEndsFirst ? 0 : 1);
        QCoreApplication::processEvents();
        workers->runHeld();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("item 17"));
        // Let the older one resume too, whatever the order was.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(published, 1);
        QCOMPARE(view().filter.searchQuery, QStringLiteral("item 17"));
        QCOMPARE(idsOf(view().filteredShells), freshSearch(*state(), QStringLiteral("item 17")));
    }

    // Typing the text back to what the state already holds ends the search on its way.
    void textTypedBackDropsTheRunningSearch()
    {
        browsing().setSearchQuery(QStringLiteral("item 3"));
        browsing().setSearchQuery(QString());
        workers->runAll();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(view().filter.searchQuery, QString());
        QCOMPARE(view().filteredShells.size(), manyShells().size());
    }

    void listAfterLockIsDropped()
    {
        browsing().setSearchQuery(QStringLiteral("item 4"));
        notifier().reset();
        workers->runAll();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(std::holds_alternative<ServerVaultStateInitial>(notifier().state()));
    }

    // An item removed while the search runs: the list found before is stale, so the search
    // runs again over the vault as it is then.
    void itemRemovedWhileSearchingIsNotListed()
    {
        browsing().setSearchQuery(QStringLiteral("item 10"));
        awaitTask(container->read(vaultStoreProvider).deleteForever(QStringLiteral("item-10")));
        workers->runHeld();
        QTRY_COMPARE(workers->heldCount(), 1);
        QCOMPARE(view().filter.searchQuery, QString());
        workers->runHeld();
        QTRY_COMPARE(view().filter.searchQuery, QStringLiteral("item 10"));
        const QStringList listed = idsOf(view().filteredShells);
        QVERIFY(!listed.contains(QStringLiteral("item-10")));
        QVERIFY(listed.contains(QStringLiteral("item-100")));
        QCOMPARE(listed, freshSearch(*state(), QStringLiteral("item 10")));
    }
};

OLVARIN_TEST_GUILESS(TestVaultSearch)
#include "tst_vault_search.moc"
