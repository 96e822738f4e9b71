/*
 * Tests how the tray menu is built from vault items: which items count as favourites, which
 * entries a locked and an unlocked menu hold, and where their captions come from. The favourites
 * rule runs twice, over a plain list and through the server vault's store, while the menu tests
 * hand their favourites straight to the builder. Items come from one helper and built menus are
 * flattened to lists of keys by another, so a menu's whole shape is compared in one step.
 */
#include "features/server_vault/domain/server_vault_store.h"
#include "features/tray/domain/tray_menu.h"
#include "support/seeded_vault_notifier.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// A null string leaves the field unset, while an empty one is stored as a value of no length:
// login("a", "", "") has two set but empty fields, login("b", QString(), QString()) has none.
VaultItem login(const QString &id, const QString &username, const QString &password, bool favorite = true)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Name ") + id;
    item.favorite = favorite;
    item.login = LoginDetails{username.isNull() ? std::nullopt : std::optional(username),
                              password.isNull() ? std::nullopt : std::optional(password)};
    return item;
}

// Takes one level of the menu, with "-" for a separator. Submenus are not entered, so their
// entries need a call of their own on children.
QStringList keysOf(const QList<TrayMenuEntry> &entries)
{
    QStringList keys;
    for (const TrayMenuEntry &e : entries)
        keys << (e.isSeparator() ? QStringLiteral("-") : e.key);
    return keys;
}

} // namespace

class TestTrayMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void favoritesAreTheFirstEightLiveFavouriteLogins()
    {
        QList<VaultItem> items;
        // The helper marks items as favourites by default, so the trashed item, the note and the
        // card each fail for one reason alone: the deletion date or the type.
        VaultItem trashed = login("trashed", "u", "p");
        trashed.deletedDate = QDateTime::currentDateTimeUtc();
        VaultItem note = login("note", "u", "p");
        note.type = CipherType::SecureNote;
        VaultItem card = login("card", "u", "p");
        card.type = CipherType::Card;
        // The four unfit items stand before the numbered ones, so one let through by mistake would
        // show at the front of the result.
        items << trashed << note << card << login("plain", "u", "p", false);
        for (int i = 1; i <= 9; ++i)
            items << login(QString::number(i), "u", "p");

        QStringList ids;
        for (const VaultItem &item : TrayMenu::favorites(items))
            ids << item.id;
        // Nine items qualify, and "9" falls to the limit of eight.
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));

        // Read from the server vault's store: the order in which items were decrypted, not ids.
        ServerVaultStateLoaded state({}, {}, {}, false, 0, nullptr);
        // Added back to front, "9" enters the state first and "1" after it. An order by id would
        // give 1 to 8 below; the order of adding gives 9 to 2 and cuts "1".
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            state = state.withFullItem(*it);
        ProviderContainer container(
            {seededServerVaultNotifier(state), vaultStoreProvider.overrideWith(makeServerVaultStore)});
        QStringList fromState;
        const QList<VaultItem> picked =
            container.read(vaultStoreProvider).firstDecryptedItems(TrayMenu::isFavorite, TrayMenu::kMaxFavorites);
        for (const VaultItem &item : picked)
            fromState << item.id;
        QCOMPARE(fromState, (QStringList{"9", "8", "7", "6", "5", "4", "3", "2"}));
    }

    void menuForms_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QList<VaultItem>>("favorites");
        QTest::addColumn<QStringList>("keys");

        // A favourite is passed in although the menu is locked: neither it nor the lock entry may
        // appear.
        QTest::newRow("locked") << true << QList<VaultItem>{login("a", "u", "p")}
                                << QStringList{"open", "-", "-", "quit"};
        QTest::newRow("unlocked without favourites")
            << false << QList<VaultItem>{} << QStringList{"open", "-", "no_favorites", "-", "lock", "-", "quit"};
        // "b" is given before "a" to show that the builder keeps the order it receives and does
        // not sort.
        QTest::newRow("favourites in order") << false << QList<VaultItem>{login("b", "u", "p"), login("a", "u", "p")}
                                             << QStringList{"open", "-", "item_b", "item_a", "-", "lock", "-", "quit"};
        // Nothing to copy: no entry, and the space between the separators stays empty.
        QTest::newRow("favourites with nothing to copy")
            << false << QList<VaultItem>{login("a", "", ""), login("b", QString(), QString())}
            << QStringList{"open", "-", "-", "lock", "-", "quit"};
    }
    void menuForms()
    {
        QFETCH(bool, locked);
        QFETCH(QList<VaultItem>, favorites);
        QFETCH(QStringList, keys);
        QCOMPARE(keysOf(TrayMenu::build(locked, favorites, TrayLabels{})), keys);
    }

    // A missing value comes in both forms, an empty password in one row and a null username in
    // another; either way its copy entry is left out.
    void copyEntriesOnlyForValuesPresent_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("children");
        QTest::newRow("both") << "u"
                              << "p" << QStringList{"copy_user_x", "copy_pass_x"};
        QTest::newRow("username only") << "u"
                                       << "" << QStringList{"copy_user_x"};
        QTest::newRow("password only") << QString() << "p" << QStringList{"copy_pass_x"};
    }
    void copyEntriesOnlyForValuesPresent()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QStringList, children);
        const auto menu = TrayMenu::build(false, {login("x", username, password)}, TrayLabels{});
        // Index 2 is the first favourite, after the open entry and a separator.
        QCOMPARE(menu.at(2).key, QStringLiteral("item_x"));
        QCOMPARE(menu.at(2).caption, QStringLiteral("Name x"));
        QCOMPARE(keysOf(menu.at(2).children), children);
    }

    void captionsComeFromTheLabels()
    {
        // Six different texts, so two labels swapped by the builder would be noticed.
        const TrayLabels labels{"Öffnen", "Sperren", "Beenden", "Benutzer", "Passwort", "Keine"};
        const auto unlocked = TrayMenu::build(false, {login("x", "u", "p")}, labels);
        QCOMPARE(unlocked.at(0).caption, QStringLiteral("Öffnen"));
        QCOMPARE(unlocked.at(2).children.at(0).caption, QStringLiteral("Benutzer"));
        QCOMPARE(unlocked.at(2).children.at(1).caption, QStringLiteral("Passwort"));
        // With one favourite the top level is open, separator, item, separator, lock, separator,
        // quit, which puts lock at index 4.
        QCOMPARE(unlocked.at(4).caption, QStringLiteral("Sperren"));
        QCOMPARE(unlocked.last().caption, QStringLiteral("Beenden"));
        const auto empty = TrayMenu::build(false, {}, labels);
        QCOMPARE(empty.at(2).caption, QStringLiteral("Keine"));
        // The placeholder for an empty list is there to be read and cannot be chosen.
        QVERIFY(!empty.at(2).enabled);
    }
};

OLVARIN_TEST_GUILESS(TestTrayMenu)
#include "tst_tray_menu.moc"
