/*
 * Drives a VaultBrowsing the way a page would and compares the view that results, over the server
 * vault and over the local one. Both hold the same three items: the server vault starts from a
 * ready-made state, the local one is written to its database and opened with the password. Test
 * rows give the page's calls as short words; callPage() turns them into method calls, and
 * describedFilter() and sortedIds() turn the view back into text to compare. The later tests keep
 * the browsing and change what lies beneath it: a sync, a write, a lock, or another store. For the
 * local vault, openBrowsedVault() has to run before the store is read.
 */
#include "features/vault/domain/vault_browsing.h"

#include "core/storage/db_crypto_service.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/vault_store.h"
#include "local_vault_test_env.h"
#include "support/fake_server_vault.h"
#include "support/fake_vault_store.h"
#include "support/seeded_vault_notifier.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <algorithm>

namespace {

// Every item's revision, the same each time the items are made: the vault seeded and the
// server's answer list the same revisions unless a case changes one.
const QDateTime kRevision(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

// The same three items in either vault: a login and a note in the folder "Work", a card in
// none. The server vault also has a collection, a tag and an item in its trash.
QList<VaultItem> browsedItems()
{
    // The ids are fixed by hand because the rows, the fake server's records and the local database
    // all name the items by them.
    VaultItem alpha = standaloneTestItem(QStringLiteral("Alpha"), CipherType::Login, QStringLiteral("f1"));
    alpha.id = QStringLiteral("a1");
    alpha.collectionIds = {QStringLiteral("c1")};
    VaultItem bravo = standaloneTestItem(QStringLiteral("Bravo"), CipherType::Card);
    bravo.id = QStringLiteral("b2");
    bravo.tags = {QStringLiteral("t")};
    VaultItem charlie = standaloneTestItem(QStringLiteral("Charlie"), CipherType::SecureNote, QStringLiteral("f1"));
    charlie.id = QStringLiteral("c3");
    QList<VaultItem> items{alpha, bravo, charlie};
    // By reference, so the date lands on the items in the list and not on copies.
    for (VaultItem &item : items)
        item.revisionDate = kRevision;
    return items;
}

const VaultFolder kWork{QStringLiteral("f1"), QStringLiteral("Work")};

// The state the server vault starts with, as if already synced: four shells, one folder, and full
// items for a1, b2 and c3. The trashed d4 has a shell only, so a case that selects it would need a
// full item added here; the present ones only tick it.
ServerVaultStateLoaded serverBrowsedState()
{
    QList<VaultItemShell> shells;
    for (const VaultItem &item : browsedItems())
        shells.append(VaultItemShell::fromItem(item));
    VaultItemShell trashed = VaultItemShell::fromItem(standaloneTestItem(QStringLiteral("Delta")));
    trashed.id = QStringLiteral("d4");
    trashed.revisionDate = kRevision;
    // Having a date at all is what marks the item as trashed for serverSyncAnswer(). The moment
    // differs from call to call, which is harmless because no case compares it.
    trashed.deletedDate = QDateTime::currentDateTime();
    shells.append(trashed);
    return ServerVaultStateLoaded(shells, {kWork}, {}, false, 0, nullptr).withFullItems(browsedItems());
}

// The items the server holds at a sync: those above, less the item of id `dropped`, and the
// item of id `changed` renamed at a later revision.
QList<VaultItem> serverItems(const QString &dropped, const QString &changed)
{
    QList<VaultItem> items;
    // By value: the rename and the later date below must stay in this copy. An empty `dropped` or
    // `changed` matches no item, since all three have ids.
    for (VaultItem item : browsedItems()) {
        if (item.id == dropped)
            continue;
        if (item.id == changed) {
            // Name and revision change together, so that the new copy can be told from the old by
            // either: c3 becomes "Charlie (changed)" at 09:31 instead of 09:30.
            item.name += QStringLiteral(" (changed)");
            item.revisionDate = kRevision.addSecs(60);
        }
        items.append(item);
    }
    return items;
}

// What the server answers a sync with: the items above, the trashed one, and the folder unless
// it is `dropped`.
SyncResult serverSyncAnswer(const QString &dropped, const QString &changed)
{
    SyncResult result;
    for (const VaultItem &item : serverItems(dropped, changed))
        result.shells.append(VaultItemShell::fromItem(item));
    // Kept in a local variable so that the shells looped over below belong to a state that
    // outlives the loop.
    const ServerVaultStateLoaded vault = serverBrowsedState();
    for (const VaultItemShell &s : vault.shells())
        if (s.deletedDate)
            result.shells.append(s);
    // Items and the folder share the one `dropped` argument, which works because their ids differ.
    // Dropping "f1" removes only the folder: a1 and c3 still name it as theirs.
    if (kWork.id != dropped)
        result.folders = {kWork};
    return result;
}

// One page call per word: "type:card", "folder:f1" ("folder:" for no folder), "search:al",
// "collection:c1", "tag:t", "trash:1", "select:a1", "tick:a1", "untick-all", "tick-visible".
void callPage(VaultBrowsing &browsing, const QString &call)
{
    // The verb ends at the first colon and the argument is all that follows. "folder:" therefore
    // gives an empty argument, and "untick-all", which has no colon, is all verb.
    const QString verb = call.section(u':', 0, 0);
    const QString arg = call.section(u':', 1);
    // Only "card" is told apart; any other word chooses Login, so a row for a further type needs a
    // branch here first.
    if (verb == "type")
        browsing.setTypeFilter(arg == "card" ? CipherType::Card : CipherType::Login);
    else if (verb == "folder")
        browsing.setFolderFilter(arg);
    else if (verb == "search")
        browsing.setSearchQuery(arg);
    else if (verb == "collection")
        browsing.setCollectionFilter(arg);
    else if (verb == "tag")
        browsing.setTagFilter({arg});
    else if (verb == "trash")
        browsing.setShowTrash(arg == "1");
    else if (verb == "select")
        browsing.selectItem(arg.isEmpty() ? std::nullopt : std::optional(arg));
    else if (verb == "tick")
        browsing.toggleBulkSelection(arg);
    else if (verb == "untick-all")
        browsing.clearBulkSelection();
    else if (verb == "tick-visible")
        browsing.selectAllVisible();
    else
        qFatal("unknown page call %s", qPrintable(call));
}

// The filter as the table writes it: only what is set, in a fixed order.
QString describedFilter(const VaultFilter &f)
{
    QStringList parts;
    if (!f.searchQuery.isEmpty())
        parts << QStringLiteral("search:") + f.searchQuery;
    if (f.typeFilter)
        parts << QStringLiteral("type:%1").arg(int(*f.typeFilter));
    // Tests whether a folder is set, not whether its id is empty: the choice "no folder" is a set
    // but empty id and is written "folder:", while no folder filter writes nothing.
    if (f.selectedFolderId)
        parts << QStringLiteral("folder:") + *f.selectedFolderId;
    if (f.selectedCollectionId)
        parts << QStringLiteral("collection:") + *f.selectedCollectionId;
    if (!f.selectedTags.isEmpty())
        parts << QStringLiteral("tags:") + QStringList(f.selectedTags.cbegin(), f.selectedTags.cend()).join(u',');
    if (f.showTrash)
        parts << QStringLiteral("trash");
    return parts.join(u' ');
}

// Sorted so that a comparison says which items are listed without depending on the order the view
// lists them in. The ticked ids are compared unsorted instead, because their order is part of what
// is expected.
QStringList sortedIds(const VaultShellList &shells)
{
    QStringList ids;
    for (const VaultItemShell &s : shells)
        ids << s.id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A store of either vault holding browsedItems(), loaded.
void openBrowsedVault(LocalTestEnv &env, bool local)
{
    // The server vault needs no opening: its state comes seeded from browsedVaultOverrides().
    if (!local)
        return;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    awaitTask(env.db->upsertFolder(kWork, env.crypto()));
    for (const VaultItem &item : browsedItems())
        awaitTask(env.db->upsertItem(item, env.crypto(), env.clock->now()));
    // The folder and items went straight into the database, past the vault's own state. Locking
    // and signing in again makes the vault read them.
    env.vault().lock();
    awaitTask(env.auth().login(kLocalVaultPassword));
    // Comes before the callers read vaultStoreProvider, so that the store they get is the local
    // one.
    env.chooseLocalMode();
}

// What the container needs for the vault under test. The local vault runs on what LocalTestEnv
// sets up by itself; the server vault gets a fake server and the seeded state, so neither a
// sign-in nor a sync is needed. Pass the same `local` here and to openBrowsedVault().
std::vector<Override> browsedVaultOverrides(bool local)
{
    if (local)
        return {};
    return {
        dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>()),
        serverVaultPartsProvider.overrideWithValue(sharedPartsOf(std::make_shared<FakeServerVault>())),
        seededServerVaultNotifier(serverBrowsedState()),
        vaultStoreProvider.overrideWith(makeServerVaultStore),
    };
}

} // namespace

// Qt Test runs a `_data` function first and then its test once for each row. QFETCH finds a column
// by name and type, so both must match the addColumn() call. Each test run builds its own
// LocalTestEnv, so nothing chosen in one row reaches the next.
class TestVaultBrowsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page's calls, one after the other, and what the view of either vault shows then. The
    // local vault has no trash, collections, tags or items ticked together: it ignores them.
    void pageCallsGiveTheView_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("ticked");

        // Built from the enum in the same way as in describedFilter(), so the rows hold whatever
        // numbers the types have.
        const QString card = QStringLiteral("type:%1").arg(int(CipherType::Card));
        const QString login = QStringLiteral("type:%1").arg(int(CipherType::Login));
        const QStringList all{"a1", "b2", "c3"};
        for (const bool local : {false, true}) {
            // Starts a row named for instance "server a type" and fills its first column with
            // `local`. The caller streams the other five values, in the order of the columns
            // above.
            const auto row = [local](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", local ? "local" : "server", name) << local;
            };
            row("a type") << QStringList{"type:card"} << card << QStringList{"b2"} << QString() << QStringList{};
            // Were both choices kept, the list would be empty: the only card, b2, is in no folder.
            row("a folder drops the type") << QStringList{"type:card", "folder:f1"} << QStringLiteral("folder:f1")
                                           << QStringList{"a1", "c3"} << QString() << QStringList{};
            // The list alone would prove nothing here, because the only login, a1, is in f1 as
            // well. The expected filter text is what shows that the folder was dropped.
            row("a type drops the folder")
                << QStringList{"folder:f1", "type:login"} << login << QStringList{"a1"} << QString() << QStringList{};
            row("no folder") << QStringList{"folder:"} << QStringLiteral("folder:") << QStringList{"b2"} << QString()
                             << QStringList{};
            row("a search") << QStringList{"search:CHAR"} << QStringLiteral("search:CHAR") << QStringList{"c3"}
                            << QString() << QStringList{};
            // No item name contains "work"; a1 and c3 are found through the name of their folder,
            // whatever its case.
            row("a search finds a folder name") << QStringList{"search:work"} << QStringLiteral("search:work")
                                                << QStringList{"a1", "c3"} << QString() << QStringList{};
            row("a selection") << QStringList{"select:c3"} << QString() << all << QStringLiteral("c3") << QStringList{};
            // c3 is in f1 and stays listed, so the selection goes because of the new choice and
            // not because the item went out of view.
            row("a choice drops the selection") << QStringList{"select:c3", "folder:f1"} << QStringLiteral("folder:f1")
                                                << QStringList{"a1", "c3"} << QString() << QStringList{};
            row("a search drops the selection")
                << QStringList{"select:a1", "search:bra"} << QStringLiteral("search:bra") << QStringList{"b2"}
                << QString() << QStringList{};
            row("the selection ends") << QStringList{"select:a1", "select:"} << QString() << all << QString()
                                      << QStringList{};
            // On the server vault the collection replaces the type and lists the login a1. The
            // local vault ignores the call, so the card filter and b2 remain.
            row("a collection") << QStringList{"type:card", "collection:c1"}
                                << (local ? card : QStringLiteral("collection:c1"))
                                << (local ? QStringList{"b2"} : QStringList{"a1"}) << QString() << QStringList{};
            // Unlike a type or a collection, a tag is added to the folder choice, so the server
            // vault's filter shows both.
            row("a tag") << QStringList{"folder:", "tag:t"} << QString(local ? "folder:" : "folder: tags:t")
                         << QStringList{"b2"} << QString() << QStringList{};
            // The local vault ignores both the tag and the trash, and so keeps the search, the
            // type and the selection: "Bravo" is a card and contains "a". On the server vault the
            // trash clears all of them and lists d4 alone.
            row("the trash drops every choice")
                << QStringList{"search:a", "type:card", "tag:t", "select:b2", "trash:1"}
                << (local ? "search:a " + card : QStringLiteral("trash"))
                << (local ? QStringList{"b2"} : QStringList{"d4"}) << QString(local ? "b2" : "") << QStringList{};
            // Ticking a1 a second time unticks it. The others stay in the order they were ticked,
            // c3 before b2.
            row("items ticked together") << QStringList{"tick:a1", "tick:c3", "tick:b2", "tick:a1"} << QString() << all
                                         << QString() << (local ? QStringList{} : QStringList{"c3", "b2"});
            // b2 is ticked but not listed under f1. Ticking what is visible replaces the earlier
            // ticks, so b2 is not among them afterwards.
            row("every item listed ticked")
                << QStringList{"folder:f1", "tick:b2", "tick-visible"} << QStringLiteral("folder:f1")
                << QStringList{"a1", "c3"} << QString() << (local ? QStringList{} : QStringList{"a1", "c3"});
            row("no item ticked any more")
                << QStringList{"tick:a1", "untick-all"} << QString() << all << QString() << QStringList{};
        }
    }
    void pageCallsGiveTheView()
    {
        QFETCH(bool, local);
        QFETCH(QStringList, calls);
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        QFETCH(QString, selected);
        QFETCH(QStringList, ticked);

        LocalTestEnv env(browsedVaultOverrides(local));
        openBrowsedVault(env, local);
        VaultBrowsing browsing(env.container->read(vaultStoreProvider).shared_from_this());
        QVERIFY(browsing.view().isLoaded());
        // The starting point of each row: all three items are listed, and the server vault's
        // trashed d4 is not.
        QCOMPARE(sortedIds(browsing.view().filteredShells), (QStringList{"a1", "b2", "c3"}));

        for (const QString &call : calls)
            callPage(browsing, call);

        const VaultPageView view = browsing.view();
        QCOMPARE(describedFilter(view.filter), filter);
        QCOMPARE(sortedIds(view.filteredShells), listed);
        QCOMPARE(view.selection.selectedItemId.value_or(QString()), selected);
        QCOMPARE(view.selection.bulkSelectedIds, ticked);
        // The index follows the order of browsedItems(): a1 is 0, b2 is 1, and any other id counts
        // as c3, at 2. Reordering the items or selecting a further one means changing this choice
        // too.
        if (!selected.isEmpty())
            QCOMPARE(view.selectedItemFolderId(), browsedItems()
                                                      .at(selected == "a1"   ? 0
                                                          : selected == "b2" ? 1
                                                                             : 2)
                                                      .folderId);
    }

    // A sync publishes a new state of the server vault; the page's search, filter and selection
    // carry over to it, as far as what the server answered still holds them.
    void aSyncKeepsTheView_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("dropped"); // by the sync: an item or folder id
        QTest::addColumn<QString>("changed"); // by the sync: an item id
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("ticked");

        const QString card = QStringLiteral("type:%1").arg(int(CipherType::Card));
        QTest::newRow("a search and the item found")
            << QStringList{"search:CHAR", "select:c3"} << QString() << QString() << QStringLiteral("search:CHAR")
            << QStringList{"c3"} << QStringLiteral("c3") << QStringList{};
        QTest::newRow("a type") << QStringList{"type:card", "select:b2"} << QString() << QString() << card
                                << QStringList{"b2"} << QStringLiteral("b2") << QStringList{};
        QTest::newRow("a folder and a tag")
            << QStringList{"folder:", "tag:t"} << QString() << QString() << QStringLiteral("folder: tags:t")
            << QStringList{"b2"} << QString() << QStringList{};
        // d4 survives the sync because serverSyncAnswer() adds the trashed shells to the answer;
        // without them the tick would have nothing to hold on to.
        QTest::newRow("the trash") << QStringList{"trash:1", "tick:d4"} << QString() << QString()
                                   << QStringLiteral("trash") << QStringList{"d4"} << QString() << QStringList{"d4"};
        // "a" is found in all three names, so c3 is missing from the list only because the server
        // no longer has it.
        QTest::newRow("the selected item is gone")
            << QStringList{"search:a", "select:c3"} << QStringLiteral("c3") << QString() << QStringLiteral("search:a")
            << QStringList{"a1", "b2"} << QString() << QStringList{};
        // Taking a1 out of c3, a1, b2 leaves c3, b2: the remaining ticks keep their order.
        QTest::newRow("a ticked item is gone")
            << QStringList{"tick:c3", "tick:a1", "tick:b2"} << QStringLiteral("a1") << QString() << QString()
            << QStringList{"b2", "c3"} << QString() << QStringList{"c3", "b2"};
        // With its folder gone the filter ends and all items are listed again. The selection
        // stays, since a1 itself is still on the server and nobody made a new choice on the page.
        QTest::newRow("the folder is gone")
            << QStringList{"folder:f1", "select:a1"} << kWork.id << QString() << QString()
            << QStringList{"a1", "b2", "c3"} << QStringLiteral("a1") << QStringList{};
        // The new name still contains "char", so the search goes on finding the item. This is the
        // one row where the selected item's copy has to be replaced.
        QTest::newRow("the selected item changed on the server")
            << QStringList{"search:CHAR", "select:c3"} << QString() << QStringLiteral("c3")
            << QStringLiteral("search:CHAR") << QStringList{"c3"} << QStringLiteral("c3") << QStringList{};
    }
    void aSyncKeepsTheView()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, dropped);
        QFETCH(QString, changed);
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        QFETCH(QString, selected);
        QFETCH(QStringList, ticked);

        auto repository = std::make_shared<FakeServerVault>();
        repository->result = serverSyncAnswer(dropped, changed);
        // The full items get the same changes as the shells in the answer, so that a name and
        // revision seen in a shell agree with the record behind it.
        for (const VaultItem &item : serverItems(dropped, changed))
            repository->records.insert(item.id, item);
        // Spelled out rather than taken from browsedVaultOverrides(), which makes a fake server of
        // its own: this test has to set the answer beforehand and count the syncs afterwards.
        LocalTestEnv env({
            dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>()),
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(repository)),
            seededServerVaultNotifier(serverBrowsedState()),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
        VaultBrowsing browsing(env.container->read(vaultStoreProvider).shared_from_this());
        for (const QString &call : calls)
            callPage(browsing, call);

        // The detail pane shows the selected item all along: the copy it had, or the server's
        // new revision once decrypted, never a wait for its decryption in between.
        bool waited = false;
        VaultStore &store = env.container->read(vaultStoreProvider);
        // Looks at the view at each change the store reports. A wait that began and ended during
        // the sync would leave no trace in the final view.
        const QMetaObject::Connection watch = QObject::connect(&store, &VaultStore::changed, [&] {
            if (browsing.view().isDecryptingSelected())
                waited = true;
        });
        awaitTask(env.container->read(serverVaultNotifierProvider.notifier).sync());

        // The lambda holds `browsing` and `waited` by reference, so it must not be called once
        // those are destroyed at the end of the test.
        QObject::disconnect(watch);
        QVERIFY(!waited);
        QCOMPARE(repository->syncCalls, 1);
        const VaultPageView view = browsing.view();
        // A failed sync could leave the old state in place, and rows where nothing was dropped or
        // changed would then pass without testing anything.
        QVERIFY(!view.syncFailure);
        QCOMPARE(describedFilter(view.filter), filter);
        QCOMPARE(sortedIds(view.filteredShells), listed);
        QCOMPARE(view.selection.selectedItemId.value_or(QString()), selected);
        QCOMPARE(view.selection.bulkSelectedIds, ticked);
        if (!selected.isEmpty()) {
            const auto shown = view.contents.fullItems.constFind(selected);
            QVERIFY(shown != view.contents.fullItems.cend());
            const QList<VaultItem> onServer = serverItems(dropped, changed);
            // Each row that expects a selection keeps that item on the server, so the search finds
            // it and `held` can be read below. A new row has to keep to this.
            const auto held = std::find_if(onServer.cbegin(), onServer.cend(),
                                           [&selected](const VaultItem &item) { return item.id == selected; });
            // For the changed c3 this asks for "Charlie (changed)" with the later revision, so the
            // server's copy must have replaced the old one by the time the sync is done. In the
            // other rows the copy is the same as before.
            QCOMPARE(shown->name, held->name);
            QCOMPARE(shown->revisionDate, held->revisionDate);
        }
    }

    // A store tells what it did instead of choosing on a page: a browsing over it shows the item
    // saved, lets go of the item that left, and starts afresh when the session ends.
    void everyBrowsingFollowsWhatTheStoreTells_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("write"); // "create", "trash", "lock"
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("selected"); // "new": the item created
        for (const bool local : {false, true}) {
            const char *vault = local ? "local" : "server";
            QTest::addRow("%s: an item created is shown", vault) << local << "create"
                                                                 << "folder:f1"
                                                                 << "new";
            QTest::addRow("%s: the item shown moved to the trash", vault) << local << "trash"
                                                                          << "folder:f1"
                                                                          << "";
            QTest::addRow("%s: a lock", vault) << local << "lock"
                                               << ""
                                               << "";
        }
    }
    void everyBrowsingFollowsWhatTheStoreTells()
    {
        QFETCH(bool, local);
        QFETCH(QString, write);
        QFETCH(QString, filter);
        QFETCH(QString, selected);

        LocalTestEnv env(browsedVaultOverrides(local));
        openBrowsedVault(env, local);
        VaultStore &store = env.container->read(vaultStoreProvider);
        VaultBrowsing own(store.shared_from_this());
        callPage(own, QStringLiteral("folder:f1"));
        callPage(own, QStringLiteral("select:a1"));
        // Makes sure there is a selection to lose; otherwise the rows for the trash and the lock
        // would pass even if selecting had failed.
        QCOMPARE(own.view().selection.selectedItemId, QStringLiteral("a1"));

        QString created;
        if (write == "create") {
            // Put in the folder being browsed, so the row can expect the filter to stay as it was
            // while the selection moves from a1 to the new item.
            VaultItem item = standaloneTestItem(QStringLiteral("Echo"), CipherType::Login, kWork.id);
            // The id expected later is the one on the item that create() returns, so the test item
            // goes in without one.
            item.id.clear();
            created = awaitTask(store.create(item)).id;
            QVERIFY(!created.isEmpty());
        } else if (write == "trash") {
            awaitTask(store.moveToTrash(QStringLiteral("a1")));
        } else {
            store.lock();
        }

        const VaultPageView view = own.view();
        QCOMPARE(describedFilter(own.filter()), filter);
        QCOMPARE(own.selection().selectedItemId.value_or(QString()), selected == "new" ? created : selected);
        // After a lock there is no loaded vault to show, so that row checks only the filter and
        // the selection.
        if (write != "lock")
            QVERIFY(view.isLoaded());
    }

    // A change of mode puts another vault in place of the one browsed: nothing chosen stays, and
    // only the new vault is followed from then on.
    void anotherVaultStartsAfresh()
    {
        auto first = std::make_shared<FakeVaultStore>();
        auto second = std::make_shared<FakeVaultStore>();
        // Both stores hold the same ids. A filter or selection carried over would still be valid
        // in the second one, so its absence below comes from the change of store and not from
        // missing items.
        for (FakeVaultStore *store : {first.get(), second.get()})
            store->load(
                {FakeVaultStore::shell("a1", "Alpha", QStringLiteral("f1")), FakeVaultStore::shell("b2", "Bravo")},
                {kWork});
        int told = 0;
        VaultBrowsing browsing(first, [&told] { ++told; });
        callPage(browsing, QStringLiteral("folder:f1"));
        callPage(browsing, QStringLiteral("select:a1"));
        // One notice for each of the two page calls; the change of store then adds exactly one
        // more.
        QCOMPARE(told, 2);

        browsing.setStore(second);
        QCOMPARE(&browsing.store(), second.get());
        QCOMPARE(told, 3);
        QVERIFY(browsing.filter() == VaultFilter());
        QVERIFY(browsing.selection() == VaultSelection());
        // b2 exists in the new vault too, so a browsing still listening to the old store would
        // select it here.
        Q_EMIT first->itemSaved(QStringLiteral("b2"));
        QVERIFY(!browsing.selection().selectedItemId);
        Q_EMIT second->itemSaved(QStringLiteral("b2"));
        QCOMPARE(browsing.selection().selectedItemId, QStringLiteral("b2"));
        // The new vault keeps the item shown decrypted; the old one heard nothing more.
        QCOMPARE(second->calls, QStringList{QStringLiteral("select:b2")});
        // The one entry comes from the page's own choice of a1 before the change; neither the
        // change of store nor the signal sent afterwards added another.
        QCOMPARE(first->calls, (QStringList{QStringLiteral("select:a1")}));
    }
};

OLVARIN_TEST(TestVaultBrowsing)
#include "tst_vault_browsing.moc"
