// What a screen reader user meets on the main screens: every control has a name in the window's
// language, the sidebar rows answer the "press" action, and forms start on their first field.
#include "support/await_task.h"

#include "app/features/vault/presentation/vault_page_fixture.h"
#include "app/sign_in_pages.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/tooltip_names.h"
#include "features/auth/presentation/login_page.h"
#include "features/auth/presentation/two_factor_page.h"
#include "features/lock/presentation/lock_screen.h"
#include "features/server_config/presentation/server_setup_page.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/sidebar_tree_view.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include "support/accessible_tree.h"
#include "test_main/olvarin_test.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using F = FakeVaultStore;

// A login with all its parts filled, so that the detail panel and the editor have something to
// show for each of them. Its id "1" and folder "f1" have to match the row and the folder that
// `makePage` loads.
VaultItem fullLogin()
{
    VaultItem item;
    item.id = QStringLiteral("1");
    item.name = QStringLiteral("Forge");
    item.type = CipherType::Login;
    item.folderId = QStringLiteral("f1");
    LoginDetails d;
    d.username = QStringLiteral("alice");
    d.password = QStringLiteral("hunter2");
    d.totp = QStringLiteral("JBSW Y3DP EHPK 3PXP");
    d.uris = {QStringLiteral("https://forge.example")};
    item.login = d;
    item.notes = QStringLiteral("a note");
    item.tags = {QStringLiteral("work")};
    // One hidden and one plain text field, so both kinds are built and checked for names.
    item.fields = {CustomField{QStringLiteral("pin"), QStringLiteral("1234"), CustomFieldType::Hidden, {}},
                   CustomField{QStringLiteral("site"), QStringLiteral("x"), CustomFieldType::Text, {}}};
    return item;
}

// Only direct children of `root` are searched, so a scope nested deeper in a page is not picked by
// mistake. `root` must own such a scope itself.
void setLocale(QWidget *root, const QString &locale)
{
    root->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly)->setPreferredLocale(locale);
}

// Joins the nameless elements into one line, so a failed check says which controls to look at.
QString named(const QStringList &missing)
{
    return missing.join(QStringLiteral("; "));
}

} // namespace

// Every test gets a fresh fixture from `init()`. The name checks share one pattern: bring the
// screen into a state, collect the interactive elements without a name, and expect none. The
// collection is repeated after each change because new controls appear with it.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<VaultPageFixture> f;
    // Not owned here: the page belongs to the widget tree below the fixture's root. It stays null
    // in tests that do not call `makePage`.
    VaultPage *page = nullptr;

    // The language is set before the page is built, so its texts and names are made in it from the
    // start. `width` decides between the wide and the narrow layout.
    void makePage(const QString &locale, int width)
    {
        setLocale(f->root.get(), locale);
        page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        f->root->resize(width, 760);
        f->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->root.get()));
        // The list row is built from this shell, while the detail panel needs the full item behind
        // it. Both carry the id "1".
        VaultItemShell login = F::shell("1", "Forge", QStringLiteral("f1"));
        login.firstUri = QStringLiteral("https://forge.example");
        login.hasPassword = true;
        login.favorite = true;
        f->store->v.allTags = {QStringLiteral("work")};
        // Added before the load, so the full item is there as soon as its row can be selected.
        f->store->items.append(fullLogin());
        // Three item types, so rows of different kinds are checked. The folder "f1" is the one the
        // login refers to.
        f->store->load(
            {login, F::shell("2", "Card", {}, CipherType::Card), F::shell("3", "Note", {}, CipherType::SecureNote)},
            {VaultFolder{QStringLiteral("f1"), QStringLiteral("Work")}});
    }

private Q_SLOTS:
    // As the application does at start.
    void initTestCase() { nameIconButtonsByTooltip(qApp); }
    void init() { f = std::make_unique<VaultPageFixture>(); }
    void cleanup()
    {
        // Cleared first, since the reset deletes the root and the page with it.
        page = nullptr;
        f.reset();
    }

    // The rows shared by the tests that run once per language. Qt Test does not run a function
    // ending in `_data` as a test of its own, so it can stay among the slots.
    void languages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("sync");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Sync");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Synchronisieren");
    }

    void vaultPageAndDetailPanel_data() { languages_data(); }
    // Takes one page through four states: the list, an open item, a search and the narrow layout.
    void vaultPageAndDetailPanel()
    {
        QFETCH(QString, locale);
        QFETCH(QString, sync);
        makePage(locale, 1100);
        // The list with its rows, then the selected item's detail panel.
        QStringList missing = unnamedInteractiveElements(f->root.get());
        QVERIFY2(missing.isEmpty(), qPrintable(named(missing)));
        page->browsing().selectItem(QStringLiteral("1"));
        // Opening the item takes a moment; index 2 of the stack is the pane expected after a
        // selection. Checking earlier would look at the previous pane.
        QTRY_COMPARE(page->findChild<QStackedWidget *>("detailPane")->currentIndex(), 2);
        missing = unnamedInteractiveElements(f->root.get());
        QVERIFY2(missing.isEmpty(), qPrintable(named(missing)));

        auto *syncButton = page->findChild<QToolButton *>("sync");
        // The expected text comes from the row, so an English name left in the German window fails
        // here, although an "is it named" check would accept it.
        QCOMPARE(syncButton->accessibleName(), sync);
        // An icon button takes its name from its tooltip, through the filter installed in
        // `initTestCase`, so the two must agree.
        QCOMPARE(syncButton->toolTip(), sync);
        // Searching shows a clear button and folder headers; they are named too.
        QTest::keyClicks(page->searchField(), QStringLiteral("o"));
        missing = unnamedInteractiveElements(f->root.get());
        QVERIFY2(missing.isEmpty(), qPrintable(named(missing)));

        // The narrow layout: drawer button, bottom destinations, the detail page's back button.
        f->root->resize(600, 760);
        // The page was built 1100 wide; at 600 it has to change its layout, and the check waits
        // until it has.
        QTRY_VERIFY(!page->isWide());
        missing = unnamedInteractiveElements(f->root.get());
        QVERIFY2(missing.isEmpty(), qPrintable(named(missing)));
    }

    void editor_data() { languages_data(); }
    void editor()
    {
        QFETCH(QString, locale);
        makePage(locale, 1100);
        VaultEditPage *editor = VaultEditPage::open(page, *f->container, fullLogin());
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        // Looks only below the editor; the page behind it has its own test.
        const QStringList missing = unnamedInteractiveElements(editor);
        QVERIFY2(missing.isEmpty(), qPrintable(named(missing)));
    }

    void signInPages_data() { languages_data(); }
    void signInPages()
    {
        QFETCH(QString, locale);
        auto *root = f->root.get();
        setLocale(root, locale);
        // `makePage` is not used here because the helper gives the root its own layout, and a
        // widget can have only one.
        const QList<QWidget *> pages = stackSignInPages(root, *f->container);
        root->resize(600, 900);
        root->show();
        for (QWidget *p : pages) {
            // Adding a page to the stack makes the stack its parent. Each page has to be the
            // current one to be visible while it is checked.
            qobject_cast<QStackedWidget *>(p->parentWidget())->setCurrentWidget(p);
            // Lets the event loop run, so the page is shown and laid out before its elements are
            // collected.
            QTest::qWait(10);
            const QStringList missing = unnamedInteractiveElements(p);
            // The class name tells which of the four pages failed, since they share one check.
            QVERIFY2(missing.isEmpty(),
                     qPrintable(QString::fromLatin1(p->metaObject()->className()) + ": " + named(missing)));
        }
    }

    // Each form starts on its first field: the code on the two-factor page (not its back
    // button), the e-mail on the sign-in page.
    void formsFocusTheirFirstField()
    {
        auto *root = f->root.get();
        auto *layout = new QVBoxLayout(root);
        auto *stack = new QStackedWidget(root);
        layout->addWidget(stack);
        auto *login = new LoginPage(*f->container);
        stack->addWidget(login);
        root->show();
        // `hasFocus()` is true only in the active window, so the window is activated and awaited
        // before any focus is checked.
        root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(root));
        QTRY_VERIFY(login->findChild<QLineEdit *>("emailField")->hasFocus());

        const AuthStateTwoFactorRequired twoFactor{{TwoFactorProvider::Authenticator},
                                                   TwoFactorProvider::Authenticator};
        auto *second = new TwoFactorPage(*f->container, twoFactor);
        // Added while the e-mail field still has the focus, so the page has to take it over when
        // it becomes current.
        stack->addWidget(second);
        stack->setCurrentWidget(second);
        QTRY_VERIFY(second->findChild<QLineEdit *>("codeField")->hasFocus());
    }

    // Assistive tools choose a sidebar entry with its "press" action, as a click does; the
    // keyboard does it with Space.
    void sidebarRowsAnswerPress()
    {
        makePage(QStringLiteral("en"), 1100);
        auto *sidebar = page->findChild<VaultSidebar *>();
        // Row 1 is the "Logins" entry, as the name check below confirms.
        QAccessibleInterface *logins = accessibleRow(sidebar->sectionView(SidebarModel::Categories), 1);
        QVERIFY(logins);
        QCOMPARE(logins->role(), QAccessible::TreeItem);
        // Only the start is compared, because more text follows the comma.
        QVERIFY(logins->text(QAccessible::Name).startsWith(QStringLiteral("Logins, ")));
        QVERIFY(selectThroughAccessibility(logins));
        // The filter has to change at once, while the row's selected state is polled on the next
        // line. That row is fetched again, since the sidebar may have been rebuilt by then.
        QCOMPARE(page->browsing().filter().typeFilter, std::optional(CipherType::Login));
        QTRY_VERIFY(accessibleRow(sidebar->sectionView(SidebarModel::Categories), 1)->state().selected);

        QAccessibleInterface *work = accessibleRow(sidebar->sectionView(SidebarModel::Folders), 1);
        QVERIFY(work);
        QCOMPARE(work->text(QAccessible::Name), QStringLiteral("Work"));
        QVERIFY(selectThroughAccessibility(work));
        // The folder named "Work" has the id "f1" from `makePage`; the filter works with the id,
        // not with the name.
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional<QString>(QStringLiteral("f1")));
        QTRY_VERIFY(accessibleRow(sidebar->sectionView(SidebarModel::Folders), 1)->state().selected);

        // Key events and focus need the active window; the two presses above did not, as they go
        // through the accessibility interface.
        f->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->root.get()));
        auto *trash = sidebar->findChild<SidebarRow *>("trashRow");
        trash->setFocus();
        QTRY_VERIFY(trash->hasFocus());
        QTest::keyClick(trash, Qt::Key_Space);
        QVERIFY(page->browsing().filter().showTrash);
        // The rebuilt sidebar keeps the keyboard on the same entry.
        QTRY_VERIFY(sidebar->findChild<SidebarRow *>("trashRow")->hasFocus());
    }
};

OLVARIN_TEST(TestAccessibleNames)
#include "tst_accessible_names.moc"
