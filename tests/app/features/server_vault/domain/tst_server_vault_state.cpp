#include "features/server_vault/domain/server_vault_state.h"
#include "features/vault/domain/vault_page_view.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <map>

namespace {

VaultItemShell shellNamed(const QString &id, const QString &name, std::optional<QString> folder = {},
                          CipherType type = CipherType::Login)
{
    VaultItemShell s;
    s.id = id;
    s.name = name;
    s.folderId = folder;
    s.type = type;
    s.revisionDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return s;
}

// What the page lists of `state` with this filter.
VaultShellList listed(const ServerVaultStateLoaded &state, const VaultFilter &filter = {})
{
    return state.searchFor(filter)->filteredShells();
}

QStringList ids(const VaultShellList &shells)
{
    QStringList list;
    for (const auto &s : shells)
        list.append(s.id);
    return list;
}

// Five active items and one trashed login whose username is "bob".
ServerVaultStateLoaded fixture()
{
    VaultItemShell github = shellNamed("1", "GitHub", QString("f1"));
    github.firstUri = "https://github.com";
    VaultItemShell bank = shellNamed("2", "bank", std::nullopt, CipherType::Card);
    VaultItemShell note = shellNamed("3", "Notes", QString(""), CipherType::SecureNote);
    VaultItemShell sub = shellNamed("4", "Sub item", QString("f2"));
    VaultItemShell org = shellNamed("5", "Org login", QString("f1"));
    org.organizationId = "o1";
    VaultItemShell trashed = shellNamed("6", "Old", std::nullopt);
    trashed.deletedDate = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    const QList<VaultFolder> folders{{"f1", "Work"}, {"f2", "Work/Sub"}};
    ServerVaultStateLoaded state({github, bank, note, sub, org, trashed}, folders, {}, false, 0, nullptr);

    VaultItem trashedItem;
    trashedItem.id = "6";
    trashedItem.name = "Old";
    trashedItem.login = LoginDetails{.username = QString("bob")};
    trashedItem.deletedDate = trashed.deletedDate;
    return state.withFullItem(trashedItem);
}

// The filter of the current row of the filters table.
VaultFilter filterOfRow()
{
    QFETCH(QString, search);
    QFETCH(std::optional<CipherType>, type);
    QFETCH(std::optional<QString>, folder);
    QFETCH(bool, trash);
    return VaultFilter{.searchQuery = search, .typeFilter = type, .selectedFolderId = folder, .showTrash = trash};
}

} // namespace

class TestServerVaultState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<CipherType>>("type");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QStringList>("expected");

        const std::optional<CipherType> noType;
        const std::optional<QString> noFolder;
        QTest::newRow("no filter, sorted by lower-case name")
            << "" << noType << noFolder << false << QStringList{"2", "1", "3", "5", "4"};
        QTest::newRow("capitals match lower case") << "BANK" << noType << noFolder << false << QStringList{"2"};
        QTest::newRow("trailing blank") << "bank " << noType << noFolder << false << QStringList{};
        QTest::newRow("search ignores type and folder")
            << "bank" << std::optional(CipherType::Login) << std::optional<QString>("f1") << false << QStringList{"2"};
        QTest::newRow("search finds folder name") << "work/" << noType << noFolder << false << QStringList{"4"};
        QTest::newRow("first URI before decryption") << "github.com" << noType << noFolder << false << QStringList{"1"};
        QTest::newRow("type filter") << "" << std::optional(CipherType::Card) << noFolder << false << QStringList{"2"};
        QTest::newRow("folder excludes sub-folders")
            << "" << noType << std::optional<QString>("f1") << false << QStringList{"1", "5"};
        QTest::newRow("empty folder id means no folder")
            << "" << noType << std::optional<QString>("") << false << QStringList{"2", "3"};
        QTest::newRow("trash") << "" << noType << noFolder << true << QStringList{"6"};
        QTest::newRow("trash searches names only") << "bob" << noType << noFolder << true << QStringList{};
        QTest::newRow("trash search by name") << "OL" << noType << noFolder << true << QStringList{"6"};
    }
    void filters()
    {
        QFETCH(QStringList, expected);
        QCOMPARE(ids(listed(fixture(), filterOfRow())), expected);
    }

    // Names and addresses whose lower case is longer than they are ("İ" lowers to two
    // characters): every part of them is searched, whichever texts the search reads.
    void searchReadsWholeLoweredTexts_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("end of a name") << "bul" << false << QStringList{"1", "2"};
        QTest::newRow("address after such a name") << "st.example" << false << QStringList{"1"};
        QTest::newRow("end of a trashed name") << "bul" << true << QStringList{"3"};
    }
    void searchReadsWholeLoweredTexts()
    {
        QFETCH(QString, search);
        QFETCH(bool, trash);
        QFETCH(QStringList, expected);
        VaultItemShell plain = shellNamed("1", QStringLiteral("İSTANBUL"));
        plain.firstUri = QStringLiteral("https://İST.example");
        // Decrypted: its name is compared apart from the item's other texts.
        const VaultItemShell decrypted = shellNamed("2", QStringLiteral("İİSTANBUL"));
        VaultItemShell trashed = shellNamed("3", QStringLiteral("İSTANBUL"));
        trashed.deletedDate = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
        VaultItem decryptedItem;
        decryptedItem.id = "2";
        decryptedItem.name = decrypted.name;
        decryptedItem.revisionDate = decrypted.revisionDate;
        const ServerVaultStateLoaded state =
            ServerVaultStateLoaded({plain, decrypted, trashed}, {}, {}, false, 0, nullptr).withFullItem(decryptedItem);
        QStringList found = ids(listed(state, VaultFilter{.searchQuery = search, .showTrash = trash}));
        found.sort();
        QCOMPARE(found, expected);
    }

    // A search worked out away from the state finds what the state finds itself.
    void searchJobFindsWhatTheStateFinds_data() { filters_data(); }
    void searchJobFindsWhatTheStateFinds()
    {
        QFETCH(QStringList, expected);
        const ServerVaultStateLoaded before = fixture();
        const VaultFilter filter = filterOfRow();
        listed(before, VaultFilter{
                           .typeFilter = filter.typeFilter,
                           .selectedFolderId = filter.selectedFolderId,
                           .showTrash = filter.showTrash,
                       });
        ServerVaultStateLoaded::SearchJob job = before.searchJob(filter);
        job.run(std::atomic<bool>(false));
        const std::optional<ServerVaultStateLoaded> after = before.withSearchResult(filter, job);
        QVERIFY(after);
        QCOMPARE(after->listedFilter(), filter);
        QCOMPARE(ids(listed(*after, filter)), expected);
    }

    // The list of the page's next query is published with the state before the page shows it:
    // the page asking meanwhile for the list it shows must not push it out, or the search found
    // on a worker would be made again on the UI thread.
    void listPublishedAheadOfThePageStays_data()
    {
        QTest::addColumn<bool>("shownBefore"); // the page listed its filter on the state before
        QTest::newRow("shown list known") << true;
        QTest::newRow("shown list made after") << false;
    }
    void listPublishedAheadOfThePageStays()
    {
        QFETCH(bool, shownBefore);
        const ServerVaultStateLoaded before = fixture();
        const VaultFilter shown{.typeFilter = CipherType::Login};
        const VaultFilter next{.searchQuery = QStringLiteral("git"), .typeFilter = CipherType::Login};
        if (shownBefore)
            listed(before, shown);
        ServerVaultStateLoaded::SearchJob job = before.searchJob(next);
        job.run(std::atomic<bool>(false));
        const std::optional<ServerVaultStateLoaded> after = before.withSearchResult(next, job);
        QVERIFY(after);
        const std::shared_ptr<const VaultSearch> found = after->searchFor(next);
        QCOMPARE(ids(listed(*after, shown)), (QStringList{"1", "5", "4"}));
        QCOMPARE(after->searchFor(next), found);
        QCOMPARE(after->listedFilter(), next);
        QCOMPARE(ids(found->filteredShells()), QStringList{"1"});
    }

    // The list a search found belongs to the state it started from: a state that changed
    // meanwhile, or a search that was cancelled, takes none.
    void searchJobListOnlyForItsOwnState_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("shell removed") << "shells";
        QTest::newRow("item decrypted") << "item";
        QTest::newRow("folder renamed") << "folders";
        QTest::newRow("trash shown") << "trash";
        QTest::newRow("profile chosen") << "profile";
    }
    void searchJobListOnlyForItsOwnState()
    {
        QFETCH(QString, change);
        const ServerVaultStateLoaded before = fixture();
        const VaultFilter filter{.searchQuery = QStringLiteral("work")};
        ServerVaultStateLoaded::SearchJob job = before.searchJob(change == "trash" ? VaultFilter() : filter);
        job.run(std::atomic<bool>(change == "cancelled"));
        ServerVaultStateLoaded now = before;
        if (change == "shells")
            now = before.copyWith({.shells = before.shells().mid(1)});
        VaultItem item;
        item.id = "2";
        item.notes = QStringLiteral("work");
        if (change == "item")
            now = before.withFullItem(item);
        if (change == "folders")
            now = before.copyWith({.folders = QList<VaultFolder>{{"f1", "Home"}}});
        // A search made for another filter.
        const VaultFilter taken = change == "trash"
                                      ? VaultFilter{.searchQuery = QStringLiteral("work"), .showTrash = true}
                                      : filter;
        if (change == "profile") {
            auto profile = std::make_shared<VaultProfile>();
            now = before.copyWith({.activeProfile = [profile] { return ActiveVaultProfile(profile); }});
        }
        QVERIFY(!now.withSearchResult(taken, job));
    }

    void clearingSearchAppliesFiltersAgain()
    {
        const VaultFilter searched{.searchQuery = QString("bank"), .typeFilter = CipherType::Login};
        QCOMPARE(ids(listed(fixture(), searched)), QStringList{"2"});
        const VaultFilter cleared{.typeFilter = CipherType::Login};
        QCOMPARE(ids(listed(fixture(), cleared)), (QStringList{"1", "5", "4"}));
    }

    void decryptedLoginFoundByAnyField()
    {
        VaultItem item;
        item.id = "4";
        item.name = "Sub item";
        item.notes = "Recovery CODES inside";
        item.login = LoginDetails{.username = QString("alice"),
                                  .uris = {"https://first.example", "https://second.example"}};
        QVERIFY(listed(fixture(), VaultFilter{.searchQuery = QString("alice")}).isEmpty());
        const ServerVaultStateLoaded after = fixture().withFullItem(item);
        for (const char *query : {"alice", "second.example", "codes"})
            QCOMPARE(ids(listed(after, VaultFilter{.searchQuery = QString(query)})), QStringList{"4"});
    }

    // States made from one another share what they have computed; every one of them must
    // still answer for its own shells, items and folders.
    void searchFollowsEachStatesOwnData()
    {
        VaultItem item;
        item.id = "4";
        item.name = "Sub item";
        item.login = LoginDetails{.username = QString("alice")};
        const auto query = [](const QString &text) { return VaultFilter{.searchQuery = text}; };
        const ServerVaultStateLoaded base = fixture().withFullItem(item);
        QCOMPARE(ids(listed(base, query("alice"))), QStringList{"4"});

        // The same item saved again under its id with another username.
        item.login->username = QString("carol");
        const ServerVaultStateLoaded saved = base.withFullItem(item);
        QCOMPARE(ids(listed(saved, query("alice"))), QStringList());
        QCOMPARE(ids(listed(saved, query("CAROL"))), QStringList{"4"});
        // The earlier state still answers from its own item.
        QCOMPARE(ids(listed(base, query("alice"))), QStringList{"4"});

        // A renamed shell is found by its new name only; a renamed folder by its new name.
        QList<VaultItemShell> shells = saved.shells();
        shells[1].name = "Vault";
        const ServerVaultStateLoaded renamed = saved.copyWith({.shells = shells});
        QCOMPARE(ids(listed(renamed, query("bank"))), QStringList());
        QCOMPARE(ids(listed(renamed, query("vAult"))), QStringList{"2"});
        const ServerVaultStateLoaded folders = renamed.copyWith(
            {.folders = QList<VaultFolder>{{"f1", "Home"}, {"f2", "Home/Sub"}}});
        QCOMPARE(ids(listed(folders, query("work"))), QStringList());
        QCOMPARE(ids(listed(folders, query("home"))), (QStringList{"1", "5", "4"}));
        // A query holding the separator of the texts never matches across two of them.
        QCOMPARE(ids(listed(folders, query(QString("vault") + QChar(0)))), QStringList());
    }

    void sameResultSharesTheList()
    {
        // A keystroke that lets the same items through hands on the same list, so the screen
        // has nothing to redo; one that changes them gets a list of its own.
        const ServerVaultStateLoaded state = fixture();
        const VaultShellList no = listed(state, VaultFilter{.searchQuery = QString("no")});
        const VaultShellList not_ = listed(state, VaultFilter{.searchQuery = QString("not")});
        QCOMPARE(ids(no), QStringList{"3"});
        QVERIFY(not_.isSharedWith(no));
        QCOMPARE(ids(listed(state, VaultFilter{.searchQuery = QString("nota")})), QStringList());
        QCOMPARE(ids(not_), QStringList{"3"});
        // The list asked for last stays with the state's plain copies.
        QVERIFY(listed(state.copyWith({.isSaving = true}), VaultFilter{.searchQuery = QString("nota")})
                    .isSharedWith(listed(state, VaultFilter{.searchQuery = QString("nota")})));
    }

    // Every list the page reads is a view of the vault's own shells, whichever filter made it and
    // whether the state or a search job worked it out: a list of 100,000 items made as a copy
    // costs every shell again.
    void listsAreViewsOfTheShells_data() { filters_data(); }
    void listsAreViewsOfTheShells()
    {
        QFETCH(QStringList, expected);
        const ServerVaultStateLoaded state = fixture();
        const QList<VaultItemShell> &shells = state.shells();
        const auto inShells = [&](const VaultShellList &list) {
            return std::all_of(list.begin(), list.end(), [&](const VaultItemShell &s) {
                return &s >= shells.constData() && &s < shells.constData() + shells.size();
            });
        };
        const VaultFilter filter = filterOfRow();
        const VaultShellList list = listed(state, filter);
        QCOMPARE(ids(list), expected);
        QVERIFY(inShells(list));
        ServerVaultStateLoaded::SearchJob job = state.searchJob(filter);
        job.run(std::atomic<bool>(false));
        const std::optional<ServerVaultStateLoaded> searched = state.withSearchResult(filter, job);
        QVERIFY(searched);
        QVERIFY(inShells(listed(*searched, filter)));
        QVERIFY(inShells(state.activeShells()));
        QVERIFY(inShells(state.trashedShells()));
    }

    void profile_data()
    {
        QTest::addColumn<bool>("includeOrgs");
        QTest::addColumn<bool>("includeNoFolder");
        QTest::addColumn<QStringList>("expected");
        // The org item "5" sits in folder f1, which the profile lists: only includeOrgs decides.
        QTest::newRow("orgs excluded") << false << false << QStringList{"1"};
        QTest::newRow("orgs included") << true << false << QStringList{"1", "5"};
        QTest::newRow("items without folder") << false << true << QStringList{"2", "1", "3"};
    }
    void profile()
    {
        QFETCH(bool, includeOrgs);
        QFETCH(bool, includeNoFolder);
        QFETCH(QStringList, expected);
        auto profile = std::make_shared<VaultProfile>();
        profile->folderIds = {"f1"};
        profile->includeOrgs = includeOrgs;
        profile->includeNoFolder = includeNoFolder;
        const ServerVaultStateLoaded state = fixture().copyWith({.activeProfile = [profile] { return profile; }});
        QCOMPARE(ids(listed(state)), expected);
        // The trash ignores profiles.
        QCOMPARE(ids(listed(state, VaultFilter{.showTrash = true})), QStringList{"6"});
    }

    void collectionAndTagFilters()
    {
        VaultItemShell a = shellNamed("a", "A");
        a.collectionIds = {"c1"};
        a.tags = {"x", "y"};
        VaultItemShell b = shellNamed("b", "B");
        b.tags = {"x"};
        VaultItemShell t = shellNamed("t", "T");
        t.tags = {"only-trash"};
        t.deletedDate = QDateTime::currentDateTimeUtc();
        const ServerVaultStateLoaded state({a, b, t}, {}, {}, false, 0, nullptr);
        QCOMPARE(ids(listed(state, VaultFilter{.selectedCollectionId = QString("c1")})), QStringList{"a"});
        QCOMPARE(ids(listed(state, VaultFilter{.selectedTags = QSet<QString>{"x"}})), (QStringList{"a", "b"}));
        QCOMPARE(ids(listed(state, VaultFilter{.selectedTags = QSet<QString>{"x", "y"}})), QStringList{"a"});
        QCOMPARE(state.allTags(), (QStringList{"x", "y"}));
        QCOMPARE(state.countByType(CipherType::Login), 2);
    }

    void selectionAndCopies()
    {
        const ServerVaultStateLoaded state = fixture();
        // The page's view of a selected item waits for its decryption in the state.
        VaultPageView page;
        page.contents = state.contents();
        page.selection.selectedItemId = "1";
        QVERIFY(page.isDecryptingSelected());
        VaultItem item;
        item.id = "1";
        const ServerVaultStateLoaded decrypted = state.withFullItem(item);
        page.contents = decrypted.contents();
        QVERIFY(!page.isDecryptingSelected());
        QCOMPARE(decrypted.items().size(), 2);
        QCOMPARE(decrypted.items().last().id, QString("1"));
        // The list follows the filter asked for, not the one asked for before.
        QCOMPARE(listed(state).size(), 5);
        QCOMPARE(listed(state, VaultFilter{.showTrash = true}).size(), 1);
        QCOMPARE(listed(state).size(), 5);
        QVERIFY(!state.copyWith({.isSaving = true}).isOffline());
    }

    // A state's contents are the one object of the state it was made from until what the vault
    // holds changes: the page's filter, its selection and the sync's figures leave them alone.
    void contentsSharedUntilTheyChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("shared");
        QTest::newRow("saving and pending writes") << "saving" << true;
        QTest::newRow("decryption progress") << "progress" << true;
        QTest::newRow("shells") << "shells" << false;
        QTest::newRow("decrypted items") << "items" << false;
        QTest::newRow("folders") << "folders" << false;
        QTest::newRow("collections") << "collections" << false;
    }
    void contentsSharedUntilTheyChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, shared);
        const ServerVaultStateLoaded state = fixture();
        VaultItem item;
        item.id = "1";
        VaultItemMap items = state.fullItems();
        items.insert(item.id, item);
        const std::map<QString, ServerVaultStateLoaded::Changes> changes{
            {"saving", {.isSaving = true, .pendingWriteCount = 3}},
            {"progress", {.decryptProgress = 0.5}},
            {"shells", {.shells = state.shells().mid(1)}},
            {"items", {.fullItems = items}},
            {"folders", {.folders = QList<VaultFolder>{{"f3", "Home"}}}},
            {"collections", {.collections = QList<VaultCollection>{VaultCollection{}}}},
        };
        const ServerVaultStateLoaded next = state.copyWith(changes.at(change));
        QCOMPARE(&next.contents() == &state.contents(), shared);
        // The filter last listed carries over to the next state, whose sync lists it ahead.
        const VaultFilter searched{.searchQuery = QStringLiteral("git")};
        listed(state, searched);
        QCOMPARE(state.copyWith(changes.at(change)).listedFilter(), searched);
    }

    // Copies of the decrypted items' map share most of it: each copy must keep exactly its own
    // items and order while later copies add, replace and remove, past the points where recent
    // changes are folded into the shared part.
    void itemMapCopiesKeepTheirOwnItems()
    {
        struct Snapshot
        {
            VaultItemMap map;
            QHash<QString, QString> names; // by id
            QStringList order;
        };
        VaultItemMap map;
        QHash<QString, QString> names;
        QStringList order;
        std::vector<Snapshot> snapshots;
        for (int i = 0; i < 6000; ++i) {
            VaultItem item;
            item.id = QString::number(i % 3500); // from 3500 on, items are replaced
            item.name = QStringLiteral("name %1").arg(i);
            if (!names.contains(item.id))
                order.append(item.id);
            map.insert(item.id, item);
            names.insert(item.id, item.name);
            if (i % 7 == 3) {
                const QString gone = QString::number(i / 2);
                map.remove(gone);
                if (names.remove(gone))
                    order.removeOne(gone);
            }
            if (i % 400 == 0)
                snapshots.push_back({map, names, order});
        }
        snapshots.push_back({map, names, order});
        for (const Snapshot &s : snapshots) {
            QCOMPARE(s.map.size(), s.names.size());
            QHash<QString, QString> seen;
            for (auto it = s.map.cbegin(); it != s.map.cend(); ++it) {
                QVERIFY(!seen.contains(it.key()));
                seen.insert(it.key(), it->name);
            }
            QCOMPARE(seen, s.names);
            QCOMPARE(s.map.idsInOrder(), s.order);
            for (int n = 0; n < 3500; ++n) {
                const QString id = QString::number(n);
                const auto found = s.map.constFind(id);
                QCOMPARE(s.map.contains(id), s.names.contains(id));
                QCOMPARE(found != s.map.cend(), s.names.contains(id));
                if (found != s.map.cend())
                    QCOMPARE(found->name, s.names.value(id));
            }
        }
    }

    // Each key typed after another narrows the last search; the list must be the one a fresh
    // search for the same text finds. "+" stands for item 4 being decrypted between two keys.
    void typedSearchFindsWhatAFreshOneFinds_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("narrowing to a folder name") << QStringList{"w", "wo", "work", "work/", "work/s"};
        QTest::newRow("widening again") << QStringList{"sub", "su", "s", "sub"};
        QTest::newRow("another text") << QStringList{"git", "bank", "ban"};
        QTest::newRow("decrypted between keys") << QStringList{"a", "al", "+", "ali", "alice"};
        QTest::newRow("uri then name") << QStringList{"github", "github.", "github.com"};
    }

    void typedSearchFindsWhatAFreshOneFinds()
    {
        QFETCH(QStringList, steps);
        VaultItem item;
        item.id = "4";
        item.name = "Sub item";
        item.login = LoginDetails{.username = QString("alice")};
        ServerVaultStateLoaded typed = fixture();
        typed.searchFor({}); // the texts are shared from here on
        bool decrypted = false;
        for (const QString &step : steps) {
            if (step == "+") {
                typed = typed.withFullItem(item);
                decrypted = true;
                continue;
            }
            const ServerVaultStateLoaded base = decrypted ? fixture().withFullItem(item) : fixture();
            QCOMPARE(ids(listed(typed, VaultFilter{.searchQuery = step})),
                     ids(listed(base, VaultFilter{.searchQuery = step})));
        }
    }

    // The counts a screen shows come from one pass per shell list and follow a changed list.
    void countsFollowTheShells()
    {
        const ServerVaultStateLoaded state = fixture();
        QCOMPARE(state.shellCounts()->active(CipherType::Login), 3);
        QCOMPARE(state.shellCounts()->active(CipherType::Card), 1);
        QCOMPARE(state.shellCounts()->trashed, 1);
        QCOMPARE(state.copyWith({}).shellCounts(), state.shellCounts());
        const ServerVaultStateLoaded deleted = state.withItemsChanged(
            {"2"},
            [](const VaultItemShell &s) {
                VaultItemShell trashed = s;
                trashed.deletedDate = QDateTime::currentDateTimeUtc();
                return std::optional(trashed);
            },
            [](const VaultItem &i) { return std::optional(i); });
        QCOMPARE(deleted.countByType(CipherType::Card), 0);
        QCOMPARE(deleted.shellCounts()->trashed, 2);
        QCOMPARE(state.countByType(CipherType::Card), 1);
    }
};

OLVARIN_TEST_GUILESS(TestServerVaultState)
#include "tst_server_vault_state.moc"
