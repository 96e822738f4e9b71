/*
 * Drives the local vault page through its widgets and the accessibility interface, and checks two
 * helpers on their own: the value mask and the map of items by id. A page test creates a vault in
 * a LocalTestEnv, builds a ShownPage over that env's container, and then looks widgets up by
 * object name. Items reach the page through env.store(), saved either before it is built or while
 * it is open, and much of what follows is polled with the QTRY_ macros rather than read once.
 * Timed behaviour is driven by advancing env.clock, so no test waits out real minutes.
 */
#include "local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/local_vault/domain/local_items_by_id.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_panel.h"
#include "support/fake_clipboard.h"

#include "core/theme/app_theme.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QListView>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

namespace {

// A local vault page in a shown top-level window. The scope and the page are both handed root, so
// root has to stay the first member: members are built in the order declared. Tests declare the
// env before this, which makes the page go away before the container it reads from.
struct ShownPage
{
    ShownPage(LocalTestEnv &env, int width) : scope(&root, QStringLiteral("en"), {QStringLiteral("en")})
    {
        env.store(); // the local mode, chosen before the page reads the vault in use
        page = localVaultPage(*env.container, &root);
        root.resize(width, 700);
        // Root gets no layout here, so its own resize would not carry over to the page. The page's
        // width is what the 800 and 799 cases depend on.
        page->resize(width, 700);
        root.show();
        // A timeout only warns; the checks of the test itself then decide whether it passes.
        if (!QTest::qWaitForWindowExposed(&root))
            qWarning("page window was not exposed");
    }
    QWidget root;
    LocalizationScope scope;
    VaultPage *page;
};

// "a b* c": items with ids a, b and c; a star gives the item a changed name.
QList<VaultItem> itemsFromWords(const QString &words)
{
    QList<VaultItem> items;
    // Skipping empty parts makes "" give an empty list instead of one item with an empty id, which
    // the "from nothing" and "to nothing" rows need.
    for (const QString &word : words.split(u' ', Qt::SkipEmptyParts)) {
        VaultItem item;
        // Works on a copy, since remove() changes the string in place. "b*" gives id "b" and name
        // "b edited", while "b" gives "b" for both, so the two share an id yet differ as items.
        item.id = QString(word).remove(u'*');
        item.name = word.endsWith(u'*') ? item.id + QStringLiteral(" edited") : item.id;
        items << item;
    }
    return items;
}

} // namespace

// Qt Test runs each slot as a test and calls the slot of the same name ending in _data first; the
// test body then runs once per row, reading the row's columns with QFETCH.
class TestLocalVaultPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutByWidth_data();
    void layoutByWidth();
    void masks_data();
    void masks();
    void hiddenPasswordRevealAndCopy();
    void deleteAsksInTheDestructiveStyle();
    void narrowDetailFollowsTheItemAndClosesOnDelete();
    void idleLockFollowsTheAppSetting_data();
    void idleLockFollowsTheAppSetting();
    void sidebarTitleShowsWhole_data();
    void sidebarTitleShowsWhole();
    void searchListsHeadersOnlyForHitsInSeveralGroups_data();
    void searchListsHeadersOnlyForHitsInSeveralGroups();
    void itemsByIdFollowTheList_data();
    void itemsByIdFollowTheList();
    void rowsReadAsTheyShowAndOpenForAssistiveTools();
};

// A screen reader hears a row of the local vault as it is seen (name, star, address) and can
// open it as a click does; the open item then reads as selected.
void TestLocalVaultPage::rowsReadAsTheyShowAndOpenForAssistiveTools()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    VaultItem mail = standaloneTestItem(QStringLiteral("mail"));
    mail.favorite = true;
    awaitTask(env.store().store(mail));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote)));
    ShownPage shown(env, 1000);
    auto *list = shown.page->findChild<QListView *>("itemList");
    // Two rows for two items: neither has a folder, so no header row is counted.
    QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 2);
    QAccessibleInterface *listIface = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(listIface->childCount(), 2);
    QStringList rows;
    // Kept from the loop and read again after the press, so the row's interface has to stay valid
    // while the selection changes.
    QAccessibleInterface *memo = nullptr;
    for (int i = 0; i < listIface->childCount(); ++i) {
        QAccessibleInterface *row = listIface->child(i);
        rows << row->text(QAccessible::Name) + " [" + row->text(QAccessible::Description) + "] "
                    + row->actionInterface()->actionNames().join(u',');
        QVERIFY(row->state().selectable);
        if (row->text(QAccessible::Name) == QLatin1String("memo"))
            memo = row;
    }
    // Sorted so that the comparison does not depend on the list's own order; "mail" comes before
    // "memo".
    rows.sort();
    // The star is read as part of the name, and a secure note has no address, which leaves its
    // brackets empty.
    QCOMPARE(rows, (QStringList{"mail, Favorite [https://mail.example] Open", "memo [] Open"}));
    QVERIFY(memo);
    memo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(memo->state().selected);
    // Opening one row must leave the other unselected.
    for (int i = 0; i < listIface->childCount(); ++i) {
        if (listIface->child(i) != memo)
            QVERIFY(!listIface->child(i)->state().selected);
    }
}

// The two widths on either side of the switch: 800 is the first wide one.
void TestLocalVaultPage::layoutByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("800 is wide") << 800 << true;
    QTest::newRow("799 is narrow") << 799 << false;
}

void TestLocalVaultPage::layoutByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(env.vaultState()));
    ShownPage shown(env, width);
    QCOMPARE(shown.page->isWide(), wide);
    if (wide) {
        // findChild also finds hidden widgets, so these checks require that the other layout does
        // not exist at all, not just that it is out of sight.
        QVERIFY(shown.page->findChild<QWidget *>("wideLayout"));
        QVERIFY(!shown.page->findChild<QWidget *>("narrowLayout"));
        // At 800 the two columns take 220 + 320 = 540, which leaves at most 260 for the detail.
        QCOMPARE(shown.page->findChild<QWidget *>("sidebar")->width(), 220);
        QCOMPARE(shown.page->findChild<QWidget *>("listPanel")->width(), 320);
        auto *select = shown.page->findChild<QLabel *>("selectItemLabel");
        QVERIFY(select->isVisible());
        QCOMPARE(select->text(), QStringLiteral("Select an item"));
    } else {
        QVERIFY(shown.page->findChild<QWidget *>("narrowLayout"));
        QVERIFY(!shown.page->findChild<QWidget *>("wideLayout"));
        QCOMPARE(shown.page->findChild<QLabel *>("appBarTitle")->text(), QStringLiteral("Local vault"));
    }
}

// The number of dots is the length held between 6 and 20: 3 and 0 are raised to 6, 12 stays, 25
// drops to 20. An empty value therefore looks the same as one of six characters.
void TestLocalVaultPage::masks_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dots");
    QTest::newRow("3 shows 6") << 3 << 6;
    QTest::newRow("12 shows 12") << 12 << 12;
    QTest::newRow("25 shows 20") << 25 << 20;
    QTest::newRow("empty shows 6") << 0 << 6;
}

void TestLocalVaultPage::masks()
{
    QFETCH(int, length);
    QFETCH(int, dots);
    QCOMPARE(standaloneMaskedValue(QString(length, QLatin1Char('x'))), QString(dots, QChar(0x2022)));
}

void TestLocalVaultPage::hiddenPasswordRevealAndCopy()
{
    LocalTestEnv env;
    auto clipboard = std::make_shared<FakeClipboard>();
    // Replaces the env's container before the vault is created, handing on the env's storage,
    // database and clock. The clock matters below: advancing env.clock has to reach the timer that
    // clears the clipboard.
    env.container = std::make_unique<ProviderContainer>(withFeatureWiring(std::vector<Override>{
        secureStorageProvider.overrideWithValue(env.storage),
        localVaultDbProvider.overrideWithValue(env.db),
        clockProvider.overrideWithValue(env.clock),
        clipboardProvider.overrideWithValue(clipboard),
    }));
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    const QString password = QStringLiteral("abcdefghijklmnopqrstuvwxy"); // 25 characters
    VaultItem item = standaloneTestItem(QStringLiteral("mail"));
    item.login->password = password;
    ShownPage shown(env, 1000); // the page hears of the save: it shows the item saved
    awaitTask(env.store().store(item));
    // The detail is the vault page's detail panel, given the local vault's mask.
    const auto detail = [&] { return shown.page->findChild<QWidget *>("vaultDetailPanel"); };
    QTRY_VERIFY(detail() && detail()->isVisible());
    // Looks the row up anew on each call, because the panel may change its rows when the item
    // changes. More than one field_password can exist; a row hidden itself or under an invisible
    // parent is passed over, and null is returned when none is on show.
    const auto passwordRow = [&] {
        QWidget *row = nullptr;
        for (QWidget *field : detail()->findChildren<QWidget *>("field_password")) {
            if (!field->isHidden() && field->parentWidget()->isVisible())
                row = field;
        }
        return row;
    };
    const auto shownValue = [&] { return passwordRow()->findChild<QLabel *>("value")->text(); };
    QVERIFY(passwordRow());
    QToolButton *copy = passwordRow()->findChild<QToolButton *>("copy");
    QVERIFY(copy && passwordRow()->findChild<QToolButton *>("reveal"));
    // 25 characters show as 20 dots, so the mask does not give the length away.
    QCOMPARE(shownValue(), QString(20, QChar(0x2022)));
    copy->click();
    // The copy carries the full password while the row still shows dots, and is marked as secret
    // content.
    QTRY_COMPARE(clipboard->text(), password);
    QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
    // Cleared after the same 30 s as a copy from the server vault.
    env.clock->advance(std::chrono::seconds(29));
    QCOMPARE(clipboard->text(), password);
    // 29 + 1 = 30 seconds: the text is still there one second before the end and gone at the end.
    env.clock->advance(std::chrono::seconds(1));
    QCOMPARE(clipboard->text(), QString());
    passwordRow()->findChild<QToolButton *>("reveal")->click();
    QTRY_COMPARE(shownValue(), password);

    // Another item on show starts hidden again.
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("other"))));
    // Saving "other" brings it on show. Its password has 8 characters, so 8 dots are expected; had
    // the reveal carried over, the plain text would stand here.
    QTRY_COMPARE(shownValue(), standaloneMaskedValue(QStringLiteral("pw-other")));
}

namespace {

// Deletes the item on show through the detail's delete button and the question it asks.
void deleteThroughDialog(QWidget *page)
{
    // The page can hold several delete buttons, so the visible one is picked. A failed check in
    // this helper returns only from the helper: the test counts as failed, but the caller runs on.
    QToolButton *remove = nullptr;
    for (QToolButton *b : page->findChildren<QToolButton *>("delete")) {
        if (b->isVisible())
            remove = b;
    }
    QVERIFY(remove);
    QCOMPARE(remove->toolTip(), QStringLiteral("Delete"));
    remove->click();
    QDialog *dialog = nullptr;
    // click() has to return while the question is still open for this line to be reached, so the
    // dialog must not block in a nested event loop of its own.
    QTRY_VERIFY((dialog = page->findChild<QDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Delete item?"));
    auto *confirm = dialog->findChild<QPushButton *>("confirm");
    QCOMPARE(confirm->text(), QStringLiteral("Delete"));
    // The vault pages' one destructive style: the error colour as fill, its own text colour on it.
    QCOMPARE(confirm->property(AppTheme::kVariantProperty).toString(), QStringLiteral("danger"));
    // The look has to come from the theme through the variant property, with no style sheet set on
    // the button itself.
    QVERIFY(confirm->styleSheet().isEmpty());
    confirm->click();
}

} // namespace

void TestLocalVaultPage::deleteAsksInTheDestructiveStyle()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    ShownPage shown(env, 1000); // the page hears of the save: it shows the item saved
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("mail"))));
    QTRY_VERIFY(shown.page->findChild<QWidget *>("vaultDetailPanel")->isVisible());
    deleteThroughDialog(shown.page);
    // The store empties first; the page then has nothing to show and falls back to its "Select an
    // item" label.
    QTRY_VERIFY(env.loaded().items.isEmpty());
    QTRY_VERIFY(shown.page->findChild<QLabel *>("selectItemLabel")->isVisible());
}

void TestLocalVaultPage::narrowDetailFollowsTheItemAndClosesOnDelete()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("mail"))));
    // 600 is below the 800 limit, so list and detail are separate pages. The item was saved before
    // the page was built and is opened by a click.
    ShownPage shown(env, 600);
    auto *list = shown.page->findChild<QListView *>("itemList");
    QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 1);
    // visualRect() is in viewport coordinates, and an item view takes its mouse events on the
    // viewport, so the click goes there and not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    auto *detailPage = shown.page->findChild<QWidget *>("narrowDetailPage");
    QTRY_VERIFY(detailPage->isVisible());
    QCOMPARE(shown.page->findChild<QLabel *>("detailPageTitle")->text(), QStringLiteral("mail"));

    // A copy of the stored item with its id kept, so that saving it edits the open item instead of
    // adding a second one.
    VaultItem renamed = env.loaded().items.first();
    renamed.name = QStringLiteral("mail, renamed");
    awaitTask(env.store().store(renamed));
    QTRY_COMPARE(shown.page->findChild<QLabel *>("detailPageTitle")->text(), QStringLiteral("mail, renamed"));

    deleteThroughDialog(shown.page);
    // With its item gone the detail page closes by itself and the list is back on show.
    QTRY_VERIFY(!detailPage->isVisible());
    QVERIFY(shown.page->findChild<QWidget *>("listPanel")->isVisible());
    QVERIFY(env.loaded().items.isEmpty());
}

// The local vault locks after the app's auto-lock minutes without a press on its page, as the
// server vault does; without a setting it stays open.
void TestLocalVaultPage::idleLockFollowsTheAppSetting_data()
{
    QTest::addColumn<int>("minutes"); // 0: none set
    QTest::newRow("after 5 minutes") << 5;
    QTest::newRow("never") << 0;
}

void TestLocalVaultPage::idleLockFollowsTheAppSetting()
{
    QFETCH(int, minutes);
    LocalTestEnv env;
    // Saved before the vault is created and the page is built, so the setting is in place when the
    // idle count begins. For 0 nothing is saved, which stands for no setting.
    if (minutes)
        awaitTask(env.storage->saveAutoLockMinutes(minutes));
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    ShownPage shown(env, 1000);
    QTRY_COMPARE(env.container->read(vaultStoreProvider).hasPendingIdleLock(), minutes > 0);

    // A press on the page starts the count again.
    env.clock->advance(std::chrono::minutes(4));
    // The vault has no items, so this press selects nothing and counts purely as activity.
    QTest::mouseClick(shown.page->findChild<QListView *>("itemList")->viewport(), Qt::LeftButton);
    QTRY_COMPARE(env.container->read(vaultStoreProvider).hasPendingIdleLock(), minutes > 0);
    // With 5 minutes set: the press comes at minute 4, so at minute 8 only 4 have passed and the
    // vault is still open. Without the restart it would have locked at minute 5.
    env.clock->advance(std::chrono::minutes(4));
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(env.vaultState()));
    // Minute 9 is 5 minutes after the press, so the vault locks now; with no setting it stays
    // loaded.
    env.clock->advance(std::chrono::minutes(1));
    QCOMPARE(std::holds_alternative<LocalVaultLocked>(env.vaultState()), minutes > 0);
    // Holds for both rows: the count has either run out or never started.
    QVERIFY(!env.container->read(vaultStoreProvider).hasPendingIdleLock());
}

void TestLocalVaultPage::sidebarTitleShowsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("en") << "en"
                        << "Local vault";
    QTest::newRow("de") << "de"
                        << "Lokaler Tresor";
    QTest::newRow("fr") << "fr"
                        << "Coffre local";
    QTest::newRow("es") << "es"
                        << "Bóveda local";
    QTest::newRow("it") << "it"
                        << "Cassaforte locale";
    QTest::newRow("pt") << "pt"
                        << "Cofre local";
}

// At the default window size the sidebar's title shows whole, on two lines where one is too short.
void TestLocalVaultPage::sidebarTitleShowsWhole()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    ShownPage shown(env, 1280);
    // The language changes after the page was built in English, so the title also has to follow a
    // change while on show.
    shown.scope.setPreferredLocale(language);
    shown.root.resize(1280, 800);
    auto *label = shown.page->findChild<QLabel *>("sidebarTitle");
    QVERIFY(label);
    // The title may be broken over two lines; the break is read as a space before comparing.
    QTRY_COMPARE(label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), title);
    // A label lower than its size hint would cut off the second line.
    QTRY_VERIFY(label->height() >= label->sizeHint().height());
    // geometry() is relative to the parent, so comparing these two edges has a meaning only while
    // title and button share one.
    QVERIFY(label->geometry().right() < shown.page->findChild<QWidget *>("newItem")->geometry().left());
}

void TestLocalVaultPage::searchListsHeadersOnlyForHitsInSeveralGroups_data()
{
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");
    // The items are saved as mail, map, memo and listed the other way round. All three match "m",
    // and without folders no header appears.
    QTest::newRow("vault without folders") << false << "m" << QStringList{"memo", "map", "mail"};
    // "ma" leaves out memo, so both hits lie in Work and a single group needs no header.
    QTest::newRow("every hit in one folder") << true << "ma" << QStringList{"map", "mail"};
    QTest::newRow("hits in a folder and in none")
        << true << "m" << QStringList{"# Work", "map", "mail", "# No folder", "memo"};
}

// The search text comes through the accessibility interface, as an assistive tool sets it.
void TestLocalVaultPage::searchListsHeadersOnlyForHitsInSeveralGroups()
{
    QFETCH(bool, folders);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    std::optional<QString> work;
    if (folders) {
        awaitTask(env.store().createFolder(QStringLiteral("Work")));
        // The folder's id is read back from the loaded state after the save. Without folders the
        // optional stays empty and the items belong to none.
        work = env.loaded().folders.first().id;
    }
    for (const QString &name : {QStringLiteral("mail"), QStringLiteral("map")})
        awaitTask(env.store().store(standaloneTestItem(name, CipherType::Login, work)));
    awaitTask(env.store().store(standaloneTestItem(QStringLiteral("memo"), CipherType::SecureNote)));
    ShownPage shown(env, 1000);
    auto *field = shown.page->findChild<QLineEdit *>("searchField");
    QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, query);
    ItemListModel *model = shown.page->findChild<ListPanel *>()->model();
    // Flattens the model into one text per row. A header without a folder is the "No folder"
    // group; shell is read only for rows that are not headers.
    const auto shownRows = [model] {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) {
            const ListEntry &e = model->entry(i);
            out << (e.isHeader ? QStringLiteral("# ") + (e.folder ? e.folder->name : QStringLiteral("No folder"))
                               : e.shell->name);
        }
        return out;
    };
    QTRY_COMPARE(shownRows(), rows);
}

// Each row is a list before and after a change, in the notation of itemsFromWords. Together they
// cover changes at the front, middle and end, a move combined with an edit, full replacement, and
// an empty list on either side.
void TestLocalVaultPage::itemsByIdFollowTheList_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("import in front") << "a b c"
                                     << "x y a b c";
    QTest::newRow("page at the end") << "a b c"
                                     << "a b c d e";
    QTest::newRow("edit in the middle") << "a b c"
                                        << "a b* c";
    QTest::newRow("edit moved to the front") << "a b c"
                                             << "b* a c";
    QTest::newRow("delete in the middle") << "a b c"
                                          << "a c";
    QTest::newRow("delete the first") << "a b c"
                                      << "b c";
    QTest::newRow("delete the last") << "a b c"
                                     << "a b";
    QTest::newRow("all replaced") << "a b c"
                                  << "d e";
    QTest::newRow("from nothing") << ""
                                  << "a b";
    QTest::newRow("to nothing") << "a b"
                                << "";
    QTest::newRow("one item edited alone") << "a"
                                           << "a*";
    QTest::newRow("unchanged") << "a b c"
                               << "a b c";
}

// The page looks items up by id: after any change of the list each listed id gives its item as
// now listed, and an id no longer listed gives none.
void TestLocalVaultPage::itemsByIdFollowTheList()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QList<VaultItem> before = itemsFromWords(from);
    const QList<VaultItem> after = itemsFromWords(to);
    // Built from nothing, so this is the full map that the second call starts from.
    const VaultItemMap first = standaloneItemsById({}, {}, before);
    QCOMPARE(first.size(), before.size());
    // Takes the earlier map with the list it belongs to, and must end up equal to a map built
    // afresh from the new list.
    const VaultItemMap map = standaloneItemsById(first, before, after);
    // No row repeats an id, so map and list have equal sizes. From "a b c" to "a c" that is 2, and
    // an entry left behind for b would make it 3.
    QCOMPARE(map.size(), after.size());
    for (const VaultItem &item : after)
        QCOMPARE(map.value(item.id), item);
    // Whole items are compared above, so after "a b* c" an old "b" under the right id would fail
    // there; this loop covers the ids that are gone.
    for (const VaultItem &item : before) {
        if (!std::any_of(after.cbegin(), after.cend(), [&](const VaultItem &i) { return i.id == item.id; }))
            QVERIFY2(!map.contains(item.id), qPrintable(item.id));
    }
    // The map given is left as it was.
    for (const VaultItem &item : before)
        QCOMPARE(first.value(item.id), item);
}

// The test class has Q_OBJECT and is defined in a .cpp, so the moc output is included below it;
// without that its meta-object would be undefined at link time.
OLVARIN_TEST(TestLocalVaultPage)
#include "tst_local_vault_page.moc"
#include "support/feature_wiring.h"
