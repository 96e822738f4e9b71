// The sidebar's rows are one model shown by a view per section: counts change a row's data, and
// the trees change only where folders or collections do, so the view keeps its rows, choice,
// opened folders and keyboard focus while a vault decrypts or a search is typed.
#include "features/vault/presentation/sidebar/sidebar_model.h"
#include "features/vault/presentation/sidebar/sidebar_row_delegate.h"
#include "features/vault/presentation/sidebar/sidebar_tree_view.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include "sidebar_rows.h"
#include "../vault_page_fixture.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using F = FakeVaultStore;

namespace {

// The section's rows depth first, children indented by two spaces.
QStringList treeRows(const SidebarModel *model, SidebarModel::Section section)
{
    // Each entry is the row's display text behind two blanks per level, so the folder tree of
    // makePage reads "No folder", "Personal", "Work", "  Servers". Order and nesting can then be
    // compared as one plain list.
    QStringList out;
    // The lambda is held in a std::function and captured by reference because it calls itself for
    // the children of each row.
    const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            out << QString(2 * depth, QLatin1Char(' ')) + child.data().toString();
            walk(child, depth + 1);
        }
    };
    // The walk starts below the section's own row, so that row is not listed and its direct
    // children have depth 0, with no indent.
    walk(model->section(section), 0);
    return out;
}

// Every change of the model's rows, as opposed to a change of their data.
struct StructureSpy
{
    // The spies start to record when this object is built. Make it after the setup steps, or the
    // changes made by the setup are counted too.
    explicit StructureSpy(QAbstractItemModel *model)
        : reset(model, &QAbstractItemModel::modelReset), inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved), moved(model, &QAbstractItemModel::rowsMoved),
          layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    // The sum is 0 only if none of the five signals came, which is what a test compares with. A
    // dataChanged signal is not part of it.
    int count() const { return reset.count() + inserted.count() + removed.count() + moved.count() + layout.count(); }

    QSignalSpy reset, inserted, removed, moved, layout;
};

// Names the change that countChangeKeepsRowsChoiceAndFocus makes in its switch. None of the cases
// edits folders or collections, which is why the rows are expected to stay the same in all of
// them.
enum class CountChange { Decrypted, ItemAdded, ItemTrashed, SearchTyped, ItemOpened };

} // namespace

// Tests the sidebar inside a real page over a fake store. Qt Test calls init and cleanup around
// each test function and each of its data rows, so each run starts from the vault that makePage
// loads. The tests then follow one path: edit f->store->v or act as a user on the view, publish
// where the store was edited, and compare the model's rows, the view's state and the filter in
// page->browsing().
class TestVaultSidebar : public QObject
{
    Q_OBJECT

    std::unique_ptr<VaultPageFixture> f;
    // Both pointers are borrowed. The page sits in the layout of f->root and dies with that
    // widget, so they are valid only between init and cleanup.
    VaultPage *page = nullptr;
    VaultSidebar *sidebar = nullptr;

    // Shows the page first and fills the store afterwards, so the sidebar takes in its rows
    // through publish(), the same way as in the later changes. A failed QVERIFY here leaves only
    // this helper, but Qt Test then skips the test function because init has failed.
    void makePage()
    {
        page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        f->root->resize(1000, 700);
        f->root->show();
        // Clicks are aimed at the middle of a row's rectangle, so the window must be on screen and
        // laid out before a test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(f->root.get()));
        sidebar = page->sidebar();
        // Two logins (one in Servers), a card, a trashed login; three folders, one nested; a collection.
        f->store->v.contents.collections = {{"c1", "Team", "org"}};
        // Items 1 and 2 are logins, 3 is the card and 4 the trashed login. Item 1 names the folder
        // id "srv", whose path "Work/Servers" nests it under "Work".
        f->store->load({F::shell("1", "alpha", QStringLiteral("srv")), F::shell("2", "beta"),
                        F::shell("3", "card", {}, CipherType::Card), F::shell("4", "old", {}, CipherType::Login, true)},
                       {{"w", "Work"}, {"srv", "Work/Servers"}, {"p", "Personal"}}, false);
        // No full item is held, and just the two logins are marked as decrypted. The card is left
        // out on purpose: the first two category rows both start at 2, and marking item 3 later
        // has something to change.
        f->store->v.contents.fullItems = {};
        f->store->markDecrypted(QStringLiteral("1"));
        f->store->markDecrypted(QStringLiteral("2"));
        // The edits above go straight into v, so publish() has to follow them. The tests keep the
        // same order: edit first, then publish.
        f->store->publish();
    }

    // Looks the row up by path each time it is called. The index it returns is a plain one and
    // must not be kept across a model change; use QPersistentModelIndex for that.
    QModelIndex folder(const QString &path) { return sidebar->model()->findPath(SidebarModel::Folders, path); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<VaultPageFixture>();
        makePage();
    }
    void cleanup()
    {
        // The borrowed pointers are cleared before the fixture that owns their widgets is
        // destroyed, so none of them is left dangling between two runs.
        page = nullptr;
        sidebar = nullptr;
        f.reset();
    }

    void countChangeKeepsRowsChoiceAndFocus_data()
    {
        // The columns "all" and "logins" are the count texts expected after the change in category
        // rows 0 and 1. Both show 2 before it.
        QTest::addColumn<CountChange>("change");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("logins");
        // Item 3 is a card, so decrypting it raises the first row from 2 to 3 and leaves the
        // logins at 2.
        QTest::newRow("more decrypted") << CountChange::Decrypted << "3"
                                        << "2";
        QTest::newRow("item added") << CountChange::ItemAdded << "3"
                                    << "3";
        QTest::newRow("item trashed") << CountChange::ItemTrashed << "2"
                                      << "1";
        // Typing a search must not narrow the counts, so both stay at 2 while "al" is in the
        // field.
        QTest::newRow("search typed") << CountChange::SearchTyped << "2"
                                      << "2";
        QTest::newRow("item opened") << CountChange::ItemOpened << "2"
                                     << "2";
    }

    // What a decrypted chunk or a keystroke changes: counts at most. The rows stay the same rows
    // (persistent indexes live on), with the chosen folder, the open tree and the focused row.
    void countChangeKeepsRowsChoiceAndFocus()
    {
        QFETCH(CountChange, change);
        QFETCH(QString, all);
        QFETCH(QString, logins);
        SidebarModel *model = sidebar->model();
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 0)), QStringLiteral("2"));
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 1)), QStringLiteral("2"));
        SidebarRows::click(sidebar, folder("Work")); // opens Work
        // The choice is set through browsing() and not with a click, so the sidebar has to pick it
        // up from there.
        page->browsing().setFolderFilter(QStringLiteral("srv"));
        SidebarTreeView *folders = sidebar->sectionView(SidebarModel::Folders);
        // The focused row is made a different one from the chosen row. If both were the same, the
        // checks at the end could not tell a lost focus from a lost choice.
        folders->setCurrentIndex(folder("Personal"));
        // A persistent index turns invalid when its row is removed or the model is reset. Its
        // validity after the change therefore shows that the row itself lived on, not just one
        // with the same text.
        const QPersistentModelIndex servers(folder("Work/Servers"));
        const QPersistentModelIndex loginsRow(SidebarRows::category(sidebar, 1));
        QVERIFY(SidebarRows::isChosen(sidebar, servers));

        // Both spies are made after Work was opened and the folder chosen, so they see nothing but
        // the change under test.
        StructureSpy spy(model);
        QSignalSpy data(model, &QAbstractItemModel::dataChanged);
        switch (change) {
        case CountChange::Decrypted: f->store->markDecrypted("3"); break;
        // The new item is a login and is marked as decrypted too, so both counts rise from 2 to 3.
        case CountChange::ItemAdded:
            f->store->v.contents.shells.append(F::shell("5", "gamma"));
            f->store->markDecrypted("5");
            break;
        // Index 1 is "beta". With a deletion date it leaves the logins, which fall from 2 to 1,
        // while the first row is expected to stay at 2.
        case CountChange::ItemTrashed:
            f->store->v.contents.shells[1].deletedDate = QDateTime::fromSecsSinceEpoch(0);
            break;
        case CountChange::SearchTyped: QTest::keyClicks(page->searchField(), "al"); break;
        case CountChange::ItemOpened: page->browsing().selectItem(QStringLiteral("2")); break;
        }
        // Published in all cases, also after typing or opening an item, so a publish that changes
        // no rows is covered as well.
        f->store->publish();

        QCOMPARE(spy.count(), 0);
        QCOMPARE(SidebarRows::countText(loginsRow), logins);
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 0)), all);
        // The third argument of dataChanged is the list of changed roles. An empty list means in
        // Qt that any role may have changed, and it would fail here: the model has to name
        // CountRole.
        for (const QList<QVariant> &signal : std::as_const(data)) {
            const auto roles = signal.at(2).value<QList<int>>();
            QVERIFY(roles.contains(SidebarModel::CountRole));
        }
        QVERIFY(servers.isValid());
        QCOMPARE(servers.data(SidebarModel::PathRole).toString(), QStringLiteral("Work/Servers"));
        QVERIFY(SidebarRows::isChosen(sidebar, servers));
        QVERIFY(folders->isExpanded(folder("Work")));
        QCOMPARE(folders->currentIndex(), folder("Personal"));
        // The row's name for assistive tools follows its count.
        QCOMPARE(loginsRow.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Logins, ") + logins);
    }

    void folderChangesUpdateTree_data()
    {
        QTest::addColumn<QList<VaultFolder>>("folders");
        QTest::addColumn<QStringList>("rows");
        // Siblings are expected in order of name, with "No folder" first. "Databases" comes before
        // "Servers" although it stands last in the list given.
        QTest::newRow("added inside") << QList<VaultFolder>{{"w", "Work"},
                                                            {"srv", "Work/Servers"},
                                                            {"p", "Personal"},
                                                            {"db", "Work/Databases"}}
                                      << QStringList{"No folder", "Personal", "Work", "  Databases", "  Servers"};
        QTest::newRow("renamed") << QList<VaultFolder>{{"w", "Work"}, {"srv", "Work/Servers"}, {"p", "Private"}}
                                 << QStringList{"No folder", "Private", "Work", "  Servers"};
        // The folder keeps its id "srv" and changes only its path, so it moves to the top level
        // and must still be the chosen one.
        QTest::newRow("moved out") << QList<VaultFolder>{{"w", "Work"}, {"srv", "Servers"}, {"p", "Personal"}}
                                   << QStringList{"No folder", "Personal", "Servers", "Work"};
        QTest::newRow("removed") << QList<VaultFolder>{{"w", "Work"}, {"srv", "Work/Servers"}}
                                 << QStringList{"No folder", "Work", "  Servers"};
        // Rows come from the path alone: no folder here is called "Work", yet the row exists
        // because "Work/Servers" needs a parent. Blanks around each part are dropped, so " A / B
        // /C " gives A, B and C, one inside the other.
        QTest::newRow("nested by path only") << QList<VaultFolder>{{"srv", "Work/Servers"}, {"x", " A / B /C "}}
                                             << QStringList{"No folder", "A", "  B", "    C", "Work", "  Servers"};
    }

    // A folder added, renamed or removed changes the tree where it changed: the folder chosen
    // stays chosen, an opened folder stays open, and rows not touched keep their indexes.
    void folderChangesUpdateTree()
    {
        QFETCH(QList<VaultFolder>, folders);
        QFETCH(QStringList, rows);
        SidebarModel *model = sidebar->model();
        QCOMPARE(treeRows(model, SidebarModel::Folders), (QStringList{"No folder", "Personal", "Work", "  Servers"}));
        SidebarRows::click(sidebar, folder("Work"));
        page->browsing().setFolderFilter(QStringLiteral("srv"));
        // These two rows are not touched by any of the folder lists, so their persistent indexes
        // must outlive the update.
        const QPersistentModelIndex categories(SidebarRows::category(sidebar, 1));
        const QPersistentModelIndex noFolder(model->noFolderIndex());

        f->store->v.contents.folders = folders;
        f->store->publish();

        QCOMPARE(treeRows(model, SidebarModel::Folders), rows);
        QVERIFY(categories.isValid() && noFolder.isValid());
        // The row is found by id, since the "moved out" case changes the path of "srv" from
        // "Work/Servers" to "Servers".
        const QModelIndex chosen = model->findId(SidebarModel::Folders, QStringLiteral("srv"));
        QVERIFY(SidebarRows::isChosen(sidebar, chosen));
        SidebarTreeView *view = sidebar->sectionView(SidebarModel::Folders);
        // Climbs from the chosen row to the root of the view. For "moved out" the parent is the
        // root already, so there is nothing to check.
        for (QModelIndex p = chosen.parent(); p != view->rootIndex(); p = p.parent())
            QVERIFY(view->isExpanded(p)); // the chosen folder is in sight
        // The view is as tall as its open rows: nothing hidden, nothing scrolled.
        QCOMPARE(view->height(), view->sizeHint().height());
    }

    // The choice shown is the vault's: a click chooses through the vault, and a folder that only
    // groups others opens without choosing anything.
    void clickChoosesThroughTheVault()
    {
        SidebarModel *model = sidebar->model();
        SidebarRows::click(sidebar, SidebarRows::category(sidebar, 2));
        QCOMPARE(page->browsing().filter().typeFilter, std::optional(CipherType::SecureNote));
        QVERIFY(SidebarRows::isChosen(sidebar, SidebarRows::category(sidebar, 2)));
        QVERIFY(!SidebarRows::isChosen(sidebar, SidebarRows::category(sidebar, 0)));

        SidebarRows::click(sidebar, model->noFolderIndex());
        // "No folder" is a choice of its own: the optional holds a value. While no folder row is
        // chosen it is std::nullopt, as keyboardMovesFocusAndChooses shows.
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional(QString()));
        QVERIFY(SidebarRows::isChosen(sidebar, model->noFolderIndex()));

        // Only "Group/Inner" is a folder. "Group" exists as a row because of that path, so there
        // is no folder id that a click on it could choose.
        f->store->v.contents.folders.append(VaultFolder{"g", "Group/Inner"});
        f->store->publish();
        const QModelIndex group = folder("Group");
        SidebarRows::click(sidebar, group);
        // The filter still has the value set by the click on "No folder", so opening the group
        // left it alone.
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional(QString()));
        QVERIFY(sidebar->sectionView(SidebarModel::Folders)->isExpanded(group));
        QVERIFY(sidebar->expandedPaths().contains(QStringLiteral("Group")));
        QVERIFY(SidebarRows::isChosen(sidebar, model->noFolderIndex()));

        SidebarRows::click(sidebar, model->findPath(SidebarModel::Collections, QStringLiteral("Team")));
        QCOMPARE(page->browsing().filter().selectedCollectionId, std::optional(QStringLiteral("c1")));

        // The menu button at the end of a folder's row opens its menu and chooses nothing.
        SidebarTreeView *view = sidebar->sectionView(SidebarModel::Folders);
        const QModelIndex personal = folder("Personal");
        // Built over the full width of the viewport, with only top and height taken from
        // visualRect, so that the button at the far end of the row lies inside it.
        const QRect row(0, view->visualRect(personal).top(), view->viewport()->width(),
                        view->visualRect(personal).height());
        const QRect button = view->rowDelegate()->menuRect(row, personal);
        QVERIFY(row.contains(button));
        // A copy taken before the click, so the whole filter can be compared afterwards and not
        // just its folder.
        const VaultFilter before = page->browsing().filter();
        QTest::mouseMove(view->viewport(), button.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        QMenu *menu = sidebar->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(page->browsing().filter() == before);
    }

    // The arrows move the keyboard focus without choosing; Space or Enter chooses; Right and
    // Left open and close a folder; the menu key opens the folder's menu.
    void keyboardMovesFocusAndChooses()
    {
        SidebarTreeView *view = sidebar->sectionView(SidebarModel::Folders);
        f->root->activateWindow();
        // Key presses depend on the keyboard focus, and a widget only gets that in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(f->root.get()));
        view->setFocus();
        // The rows are "No folder", "Personal", "Work" while Work is closed, so two steps down
        // from the first end on Work.
        view->setCurrentIndex(sidebar->model()->noFolderIndex());
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), folder("Work"));
        QCOMPARE(page->browsing().filter().selectedFolderId, std::nullopt);
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->isExpanded(folder("Work")));
        // Work is open now, so the next row down is its child and not the end of the list.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), folder("Work/Servers"));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional(QStringLiteral("srv")));
        QVERIFY(SidebarRows::isChosen(sidebar, folder("Work/Servers")));
        // Up returns from Servers to Work, and Left closes it. The path must then be gone from
        // expandedPaths() too, or the folder would still count as open there.
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(!view->isExpanded(folder("Work")));
        QVERIFY(!sidebar->expandedPaths().contains(QStringLiteral("Work")));
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional(QStringLiteral("p")));

        // The event has the keyboard as its reason. The focus is on Personal at this point, the
        // row just chosen with Return.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), view->mapToGlobal(QPoint()));
        // sendEvent delivers the event before it returns and does not take ownership, so the event
        // can live on the stack and the menu can be looked for at once.
        QApplication::sendEvent(view, &menuKey);
        QMenu *menu = sidebar->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2); // rename and delete
    }
};

OLVARIN_TEST(TestVaultSidebar)
#include "tst_vault_sidebar.moc"
