#include "features/vault/domain/vault_search.h"

#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

VaultItem searchedItem(const QString &id, const QString &name, CipherType type, std::optional<QString> folder = {})
{
    VaultItem item;
    item.id = id;
    item.name = name;
    item.type = type;
    item.folderId = std::move(folder);
    return item;
}

// Three items in the order they were written: a login, a card that also carries login details
// (an import may give any item a username), and a note; f1 is listed twice, as "Work" first.
std::shared_ptr<const VaultContents> searchedContents()
{
    VaultItem zeta = searchedItem("z", "zeta", CipherType::Login, QStringLiteral("f1"));
    zeta.login = LoginDetails{QStringLiteral("zed@x"), std::nullopt, std::nullopt, {"https://z.example"}, std::nullopt};
    VaultItem alpha = searchedItem("a", "Alpha", CipherType::Card);
    alpha.login = LoginDetails{QStringLiteral("cardholder"), std::nullopt, std::nullopt, {}, std::nullopt};
    VaultItem beta = searchedItem("b", "beta", CipherType::SecureNote, QStringLiteral("f1"));
    beta.notes = QStringLiteral("remember THIS");
    auto contents = std::make_shared<VaultContents>();
    QHash<QString, VaultItem> byId;
    for (const VaultItem &item : {zeta, alpha, beta}) {
        contents->shells.append(VaultItemShell::fromItem(item));
        byId.insert(item.id, item);
    }
    contents->fullItems = VaultItemMap(byId);
    contents->folders = {VaultFolder{QStringLiteral("f1"), QStringLiteral("Work")},
                         VaultFolder{QStringLiteral("f1"), QStringLiteral("Home")}};
    return contents;
}

QStringList idsOf(const VaultShellList &shells)
{
    QStringList ids;
    for (const VaultItemShell &s : shells)
        ids << s.id;
    return ids;
}

} // namespace

class TestVaultSearchRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One search, two vaults' rules: the server vault lists by name and searches the whole vault
    // with a login's details and a folder's last name; the local vault lists in stored order and
    // searches within the type and folder chosen, with any item's login details and a folder's
    // first name.
    void eachVaultListsAndSearchesByItsRules_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<CipherType>>("type");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QStringList>("local");
        const std::optional<CipherType> any;
        QTest::newRow("no query") << QString() << any << QStringList{"a", "b", "z"} << QStringList{"z", "a", "b"};
        QTest::newRow("a type") << QString() << std::optional(CipherType::Card) << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("a query and a type")
            << QStringLiteral("A") << std::optional(CipherType::Card) << QStringList{"a", "b", "z"} << QStringList{"a"};
        QTest::newRow("login details of a card")
            << QStringLiteral("cardholder") << any << QStringList{} << QStringList{"a"};
        QTest::newRow("a login's details")
            << QStringLiteral("Z.EXAMPLE") << any << QStringList{"z"} << QStringList{"z"};
        QTest::newRow("notes") << QStringLiteral("this") << any << QStringList{"b"} << QStringList{"b"};
        QTest::newRow("the folder's first name")
            << QStringLiteral("work") << any << QStringList{} << QStringList{"z", "b"};
        QTest::newRow("the folder's last name")
            << QStringLiteral("home") << any << QStringList{"b", "z"} << QStringList{};
        // A separator in the query compares field by field: it matches no two texts joined.
        QTest::newRow("a separator") << QStringLiteral("zed@x") + QChar(0) << any << QStringList{} << QStringList{};
    }
    void eachVaultListsAndSearchesByItsRules()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<CipherType>, type);
        QFETCH(QStringList, server);
        QFETCH(QStringList, local);
        const VaultFilter filter{.searchQuery = query, .typeFilter = type};
        const VaultSearch serverSearch(searchedContents(), filter, nullptr, nullptr, VaultSearchRules::serverVault());
        QCOMPARE(idsOf(serverSearch.filteredShells()), server);
        const VaultSearch localSearch(searchedContents(), filter, nullptr, nullptr, VaultSearchRules::localVault());
        QCOMPARE(idsOf(localSearch.filteredShells()), local);
    }

    // A vault whose items are at hand may give the texts it made away from the UI thread: the
    // search compares those, and makes the same texts itself when none are given.
    void givenTextsAreWhatASearchCompares()
    {
        const std::shared_ptr<const VaultContents> contents = searchedContents();
        const VaultSearchRules rules = VaultSearchRules::localVault();
        QStringList texts;
        for (const VaultItemShell &s : contents->shells)
            texts << VaultSearch::searchTextOf(contents->fullItems.value(s.id), rules);
        const VaultFilter filter{.searchQuery = QStringLiteral("cardholder")};
        QCOMPARE(idsOf(VaultSearch(contents, filter, nullptr, nullptr, rules, texts).filteredShells()),
                 QStringList{"a"});
        texts[0] = QStringLiteral("cardholder") + QChar(0);
        QCOMPARE(idsOf(VaultSearch(contents, filter, nullptr, nullptr, rules, texts).filteredShells()),
                 (QStringList{"z", "a"}));
    }

    // A key typed after a search tries only what that search let through; within the type
    // chosen, that holds only while the type is the same.
    void aLongerQueryNarrowsOnlyWithinTheSameChoice()
    {
        const std::shared_ptr<const VaultContents> contents = searchedContents();
        const VaultSearchRules rules = VaultSearchRules::localVault();
        const VaultSearch logins(contents, {.searchQuery = QStringLiteral("e"), .typeFilter = CipherType::Login},
                                 nullptr, nullptr, rules);
        QCOMPARE(idsOf(logins.filteredShells()), QStringList{"z"});
        const VaultSearch all(contents, {.searchQuery = QStringLiteral("et")}, nullptr, &logins, rules);
        QCOMPARE(idsOf(all.filteredShells()), (QStringList{"z", "b"}));
    }
};

OLVARIN_TEST_GUILESS(TestVaultSearchRules)
#include "tst_vault_search_rules.moc"
