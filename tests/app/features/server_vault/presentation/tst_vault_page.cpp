/*
 * Drives the vault page through clicks, keys, resizes and accessibility calls, and checks what the
 * widgets, the browsing state and the store's call log show afterwards. The data comes from a fake
 * store: a test fills it with load(), or writes to its view `v` and calls publish() so that the
 * page hears of it. What has to be in place before the page exists, such as an unlock, a locale or
 * another worker runner, is set up first; then makePage() builds the page at the width that picks
 * its layout. Helpers turn list rows and dialog buttons into string lists, so one comparison
 * covers content, grouping and order. Time-outs are tested by advancing the fixture's clock by
 * hand.
 */
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "core/coded_failures.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/profiles/presentation/profile_management_page.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"

#include "support/await_task.h"
#include "support/held_worker_runner.h"
#include "app/features/vault/presentation/sidebar/sidebar_rows.h"
#include "app/features/vault/presentation/vault_page_fixture.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using F = FakeVaultStore;

// Looks through the dialogs below `page` and keeps the last one that is visible. Hidden ones are
// skipped, since a dialog closed earlier in the test may still be a child of the page. With none
// visible the result is null, which autoLockChoices() uses to wait until its dialog has gone.
QDialog *openDialog(QWidget *page)
{
    QDialog *found = nullptr;
    for (QDialog *d : page->findChildren<QDialog *>()) {
        if (d->isVisible())
            found = d;
    }
    return found;
}

// Collects the texts of the buttons named choice0, choice1 and so on. The loop has no upper bound:
// the first number without a button ends it, so the names must run on without a gap. Six choices
// give choice0 to choice5, and the lookup of choice6 returns the list. A dialog without choice0
// gives an empty list.
QStringList buttonTexts(QDialog *dialog)
{
    QStringList out;
    for (int i = 0;; ++i) {
        auto *b = dialog->findChild<QPushButton *>(QStringLiteral("choice%1").arg(i));
        if (!b)
            return out;
        out << b->text();
    }
}

// One string per model row, so an index into the result is also a row number, which the quick
// action tests rely on. Headers carry a "# " prefix to tell them from items. A header without a
// folder reads "# No folder", both for items in an unknown folder and for items in none.
QStringList rowTexts(ItemListModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) {
        const ListEntry &e = model->entry(i);
        out << (e.isHeader ? QLatin1String("# ") + (e.folder ? e.folder->name : QStringLiteral("No folder"))
                           : e.shell->name);
    }
    return out;
}

// Clicks a row well to the left of its centre, by a quarter of its width: in a row 400 wide that
// starts at x 0, the centre is at 199 and the click lands at 99. visualRect() answers in viewport
// coordinates, so the click goes to the viewport and not to the list widget. The row has to be
// scrolled into view for the click to reach it.
void clickRow(QListView *list, int row, Qt::KeyboardModifiers mods = {})
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, rect.center() - QPoint(rect.width() / 4, 0));
}

} // namespace

// A function with a _data() twin runs once per data row, and init() and cleanup() run around each
// of these runs, so no row sees what another left in the store, the preferences or the clock.
class TestVaultPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<VaultPageFixture> f;
    // Borrowed pointer: the page sits in the layout of f->root and is destroyed with it. It is
    // valid from makePage() until cleanup().
    VaultPage *page = nullptr;

    // Builds the page inside the fixture's root window and waits until that window is exposed. The
    // tests ask widgets for isVisible(), which is true only once all their ancestors are shown
    // too. Anything the page must find when it is built has to be set before this call.
    void makePage(int width)
    {
        page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        // Without margins the page is as wide as the window, so the width passed in is the width
        // the page compares with its breakpoint. With a margin of 5 on either side, a window of
        // 880 would leave the page 870 and the narrow layout.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        f->root->resize(width, 700);
        f->root->show();
        QVERIFY2(QTest::qWaitForWindowExposed(f->root.get()), "window");
    }

private Q_SLOTS:
    // The page is not built here, because tests differ in its width and some have to unlock, set a
    // locale or replace the fixture before it exists.
    void init() { f = std::make_unique<VaultPageFixture>(); }
    void cleanup()
    {
        // Cleared before the fixture goes, because destroying the fixture's root window destroys
        // the page and would leave this pointer dangling.
        page = nullptr;
        f.reset();
    }

    // The two widths on either side of the switch: 880 is the first wide one, 879 the last narrow
    // one.
    void breakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("880") << 880 << true;
        QTest::newRow("879") << 879 << false;
    }
    // Both layouts are looked up at either width, so both exist as children of the page and only
    // their visibility tells which one is in use.
    void breakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        makePage(width);
        QCOMPARE(page->width(), width);
        QCOMPARE(page->isWide(), wide);
        QCOMPARE(page->findChild<QWidget *>("wideLayout")->isVisible(), wide);
        QCOMPARE(page->findChild<QWidget *>("narrowLayout")->isVisible(), !wide);
        // The destination buttons are numbered in the order shown here. Other tests address them
        // by that number: destination0 is "All" and destination3 is "Cards".
        if (!wide) {
            QStringList labels;
            for (int i = 0; i < 6; ++i)
                labels << page->findChild<QToolButton *>(QStringLiteral("destination%1").arg(i))->text();
            QCOMPARE(labels, (QStringList{"All", "Logins", "Secure notes", "Cards", "Identities", "SSH keys"}));
        }
    }

    void switchingLayoutsKeepsSearchAndDestinationFollowsType()
    {
        // Starts wide and shrinks from 1000 to 600, across the breakpoint, with a search typed in
        // between. The search field is asked for again after the switch instead of being kept in a
        // variable, so the checks hold for whichever field the page then uses.
        makePage(1000);
        f->store->load({F::shell("1", "alpha"), F::shell("2", "beta", {}, CipherType::Card)});
        QTest::keyClicks(page->searchField(), "al");
        f->root->resize(600, 700);
        // The layout follows the resize, which may be delivered later, so the test waits for it
        // before it looks at the field.
        QTRY_VERIFY(!page->isWide());
        QCOMPARE(page->searchField()->text(), QStringLiteral("al"));
        QVERIFY(page->searchField()->isVisible());
        page->findChild<QToolButton *>("destination3")->click();
        QCOMPARE(page->browsing().filter().typeFilter, std::optional(CipherType::Card));
        // A folder filter alone leaves the bar on "All".
        page->browsing().setTypeFilter(std::nullopt);
        // No folder "x" was loaded. The destination bar depends on the type filter, which was
        // cleared just before, so the folder does not have to exist for this check.
        page->browsing().setFolderFilter(QStringLiteral("x"));
        QVERIFY(page->findChild<QToolButton *>("destination0")->isChecked());
    }

    // A sync publishes a fresh state without the search while the field keeps its text: the
    // page applies the text again, so the list shows what the field says, in any language.
    void searchStaysAppliedAfterSync_data()
    {
        // The locale sets the language the page is built in; clearName is the text that the clear
        // button must then carry, both as tooltip and as accessible name.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("clearName");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Clear search");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Suche l\u00f6schen");
    }
    void searchStaysAppliedAfterSync()
    {
        QFETCH(QString, locale);
        QFETCH(QString, clearName);
        // Set before makePage(), so that the page is built in this language from the start.
        f->root->findChild<LocalizationScope *>()->setPreferredLocale(locale);
        makePage(1000);
        ItemListModel *model = page->listPanel()->model();
        f->store->load({F::shell("1", "alpha"), F::shell("2", "beta"), F::shell("3", "gamma")});
        QTest::keyClicks(page->searchField(), "al");
        // Two rows are expected, a folder header and "alpha". "gamma" contains an "a" but not
        // "al", and "beta" does not match either. These rows are the yardstick for the list after
        // each sync below.
        const QStringList searched = rowTexts(model);
        QCOMPARE(searched.size(), 2);
        QCOMPARE(searched.last(), QStringLiteral("alpha"));

        // Loading followed by Loaded is how a sync looks to the page. It is played twice, so that
        // a page which applied its text again after the first sync only would fail in the second
        // round.
        for (int round = 0; round < 2; ++round) {
            f->store->v.status = VaultPageView::Status::Loading;
            f->store->publish();
            f->store->v.status = VaultPageView::Status::Loaded;
            f->store->publish();
            QCOMPARE(page->searchField()->text(), QStringLiteral("al"));
            QCOMPARE(page->browsing().filter().searchQuery, QStringLiteral("al"));
            QCOMPARE(rowTexts(model), searched);
        }
        auto *clear = page->listPanel()->findChild<QToolButton *>("clearSearch");
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->accessibleName(), clearName);
        QCOMPARE(clear->toolTip(), clearName);

        // An emptied field stays empty after a sync, and the list shows everything.
        clear->click();
        // The same sync again, now with an empty field. The three items come back without a header
        // row, since the list is grouped by folder only while a search is on.
        f->store->v.status = VaultPageView::Status::Loading;
        f->store->publish();
        f->store->v.status = VaultPageView::Status::Loaded;
        f->store->publish();
        QVERIFY(page->browsing().filter().searchQuery.isEmpty());
        QCOMPARE(model->rowCount(), 3);
    }

    // The first sync comes after the page is shown, hence the waiting comparison. Hiding and
    // showing the window again must not count as another first frame.
    void oneSyncAfterFirstFrame()
    {
        makePage(1000);
        QTRY_COMPARE(f->store->calls.count("sync"), 1);
        f->root->hide();
        f->root->show();
        // Gives a second sync time to turn up before the count is read. A waiting comparison would
        // not do here: it would pass at once, because the count is 1 already.
        QTest::qWait(20);
        QCOMPARE(f->store->calls.count("sync"), 1);
    }

    // Traced with an idle limit of 5 minutes: after 4 minutes a press restarts the timer, and 4
    // more minutes make 8 in total but 4 since the press, so the vault is still unlocked. Then a
    // key is typed and 2 minutes are added. That makes 6 since the press, past the limit, and the
    // vault locks; had typing restarted the timer, it would be 2.
    void pointerPressesRestartIdleLock()
    {
        // Unlocks before the page is built and sets the limit of 5 minutes that the steps below
        // count against.
        f->unlock(5);
        makePage(1000);
        f->store->load({F::shell("1", "alpha")});
        QTest::qWait(10);
        f->signIn.clock->advance(std::chrono::minutes(4));
        // A press on an empty area of the list restarts the timer …
        QListView *list = page->listPanel()->listView();
        // One row fills a small part of a list in a window 700 high, so a point 5 pixels above the
        // viewport's bottom edge lies below that row, on empty ground.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
        QTest::qWait(10);
        f->signIn.clock->advance(std::chrono::minutes(4));
        QCOMPARE(f->lockState(), LockState::Unlocked);
        // … typing does not.
        QTest::keyClicks(page->searchField(), "a");
        QTest::qWait(10);
        f->signIn.clock->advance(std::chrono::minutes(2));
        QCOMPARE(f->lockState(), LockState::Locked);
    }

    // Text set without typing (a screen reader, a dictation tool) filters like typed text, and
    // emptying the field the same way shows the whole list again.
    void searchFiltersOnEveryTextChange_data()
    {
        // The three ways differ in the signals they cause: QLineEdit emits textEdited for typing
        // but not for setText(), while textChanged comes with both. A page that listened to
        // textEdited alone would miss the text set by the program.
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << QStringLiteral("typed");
        QTest::newRow("set through the accessibility interface") << QStringLiteral("accessibility");
        QTest::newRow("set by the program") << QStringLiteral("program");
    }
    void searchFiltersOnEveryTextChange()
    {
        QFETCH(QString, how);
        makePage(1000);
        f->store->load({F::shell("1", "alpha"), F::shell("2", "beta"), F::shell("3", "gamma")});
        ItemListModel *model = page->listPanel()->model();
        QLineEdit *field = page->searchField();
        // Replaces the field's whole text in the way under test. For typing, the old text is
        // selected so that the first key overwrites it. An empty text has no key to do that, so
        // Backspace deletes the selection instead.
        const auto enter = [&](const QString &text) {
            if (how == QLatin1String("typed")) {
                field->selectAll();
                if (text.isEmpty())
                    QTest::keyClick(field, Qt::Key_Backspace);
                QTest::keyClicks(field, text);
            } else if (how == QLatin1String("accessibility")) {
                QAccessible::queryAccessibleInterface(field)->setText(QAccessible::Value, text);
            } else {
                field->setText(text);
            }
        };
        enter(QStringLiteral("bet"));
        QCOMPARE(page->browsing().filter().searchQuery, QStringLiteral("bet"));
        // A header comes with the search even though no item has a folder; once the query is
        // empty, the rows below are the plain items again.
        QCOMPARE(rowTexts(model), (QStringList{"# No folder", "beta"}));
        enter(QString());
        QCOMPARE(page->browsing().filter().searchQuery, QString());
        QCOMPARE(rowTexts(model), (QStringList{"alpha", "beta", "gamma"}));
    }

    // Covers the grouping of hits and what a click on a header does. The folders are handed over
    // as b, then A, so the expected order A, b cannot come from the order of the input. "x lost"
    // names a folder that is not in the list; its group stands first, apart from the group of
    // items without a folder, which stands last.
    void searchGroupsByFolderAndHeaderAppliesFolder()
    {
        makePage(1000);
        f->store->load({F::shell("1", "x in b", QStringLiteral("fb")), F::shell("2", "x in A", QStringLiteral("fa")),
                        F::shell("3", "x loose"), F::shell("4", "x lost", QStringLiteral("gone")),
                        F::shell("5", "other", QStringLiteral("fa"))},
                       {{"fb", "b"}, {"fa", "A"}});
        QTest::keyClicks(page->searchField(), "x");
        ItemListModel *model = page->listPanel()->model();
        QCOMPARE(rowTexts(model),
                 (QStringList{"# No folder", "x lost", "# A", "x in A", "# b", "x in b", "# No folder", "x loose"}));
        // Row 2 is the header "# A", after "# No folder" and "x lost". The click has to drop the
        // search and put the folder's filter in its place.
        clickRow(page->listPanel()->listView(), 2);
        QCOMPARE(page->searchField()->text(), QString());
        QCOMPARE(page->browsing().filter().searchQuery, QString());
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional<QString>("fa"));
        // "other" is back: it lies in folder A too and was missing before only because it has no
        // "x". A folder filter lists its items by name and without headers.
        QCOMPARE(rowTexts(model), (QStringList{"other", "x in A"}));
        // The no-folder header applies the filter of items without folder.
        QTest::keyClicks(page->searchField(), "loose");
        clickRow(page->listPanel()->listView(), 0);
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional<QString>(""));
    }

    // A changed item must reach the view as a change of its own row. A model reset would make the
    // view forget its current row and its scroll position. The numbers in the names are padded to
    // two digits, so name order equals number order and item 7 stands in row 7.
    void decryptionUpdatesRowsWithoutReset()
    {
        makePage(1000);
        QList<VaultItemShell> shells;
        for (int i = 0; i < 50; ++i)
            shells << F::shell(QString::number(i), QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')));
        // The last argument leaves the items not yet decrypted; markDecrypted() then turns a
        // single one over, as when decryption reports its first result.
        f->store->load(shells, {}, false);
        ItemListModel *model = page->listPanel()->model();
        // The spies are attached after the first load, so filling the list is not counted.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        shells[7].favorite = true;
        f->store->v.contents.shells = shells;
        f->store->markDecrypted(QStringLiteral("7"));
        f->store->publish();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 0);
        // One signal for 50 items: the rows whose content stayed the same are not announced as
        // changed.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 7);
        // Narrowing the list removes rows rather than resetting.
        page->browsing().setSearchQuery(QStringLiteral("item 4"));
        QCOMPARE(resets.count(), 0);
        // "item 4" matches "item 40" to "item 49". The padding keeps "item 04" out, because its
        // digits start with a 0 after the space.
        QCOMPARE(model->rowCount(), 11); // the no-folder header and ten items
    }

    // Compares the model's signals with the smallest set of edits that leads from the old list to
    // the new one. Rows that merely shift must cause no signal of their own.
    void listChangesOnlyTheRowsThatMoved()
    {
        makePage(1000);
        QList<VaultItemShell> shells;
        for (int i = 0; i < 20; ++i)
            shells << F::shell(QString::number(i), QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')));
        f->store->load(shells);
        ItemListModel *model = page->listPanel()->model();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // Two items leave and one arrives in the middle: three small changes, nothing else.
        shells.removeAt(12);
        // The later entry was removed first, so index 5 still means item 05 here.
        shells.removeAt(5);
        shells << F::shell("new", "item 08b");
        f->store->v.contents.shells = shells;
        f->store->publish();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 2);
        // Argument 1 of these signals is the first row concerned. The removals are expected from
        // the bottom up, so that taking out row 12 leaves the number 5 of the other row valid.
        QCOMPARE(removed.at(0).at(1).toInt(), 12);
        QCOMPARE(removed.at(1).at(1).toInt(), 5);
        QCOMPARE(inserted.count(), 1);
        // Counted after both removals: items 00 to 04 hold rows 0 to 4, 06 to 08 hold rows 5 to 7,
        // so "item 08b" goes in at row 8 and "item 09" moves to row 9.
        QCOMPARE(inserted.at(0).at(1).toInt(), 8);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model->rowCount(), 19);
        QCOMPARE(model->entry(8).shell->name, QStringLiteral("item 08b"));
        QCOMPARE(model->entry(18).shell->name, QStringLiteral("item 19"));
    }

    // A long list's change is worked out on a worker: until it is shown the list stays as it
    // was, and then the open item stays selected, the keyboard's current row on its item and
    // the list near where it was scrolled to.
    void longListChangesInPlaceOnceCompared()
    {
        // Worker jobs stay in this runner until the test releases them, which makes the time
        // between publishing and showing the new list visible to the checks.
        auto runner = std::make_shared<HeldWorkerRunner>();
        // Replaces the fixture made by init(), because the override has to be handed over when the
        // fixture is created. The page is built afterwards, so it belongs to the new one.
        f = std::make_unique<VaultPageFixture>(
            std::vector<Override>{workerRunnerProvider.overrideWithValue(std::shared_ptr<WorkerRunner>(runner))});
        makePage(1000);
        QList<VaultItemShell> shells;
        for (int i = 0; i < 3000; ++i)
            shells << F::shell(QString::number(i), QStringLiteral("item %1").arg(i, 4, 10, QLatin1Char('0')));
        f->store->load(shells);
        ItemListModel *model = page->listPanel()->model();
        QListView *list = page->listPanel()->listView();
        QTRY_COMPARE(model->rowCount(), 3000);
        page->browsing().selectItem(QStringLiteral("1500"));
        // The view's current row is kept apart from the item selected in the browsing state, so
        // both are set here and both are checked after the change.
        list->setCurrentIndex(model->index(1500));
        // Rows are laid out in batches; far enough down once they reach there.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 40000);
        // Less than the 40000 that the scroll range has just been seen to exceed, so the value is
        // not clamped to its end.
        list->verticalScrollBar()->setValue(30000);
        QCoreApplication::processEvents();
        // The row under a point just inside the viewport's top left corner; -1 while no row is
        // laid out there.
        const auto topRow = [list] { return list->indexAt(QPoint(10, 10)).row(); };
        const int top = topRow();
        // Makes sure the list has really been scrolled; otherwise the comparison at the end would
        // prove nothing.
        QVERIFY(top > 100);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        shells[1500].favorite = true;
        // The new name sorts after "item 2999", so it is added at the end and the item in row 1500
        // keeps its row. That lets the checks below use the fixed number 1500.
        shells << F::shell(QStringLiteral("new"), QStringLiteral("item 9999"));
        f->store->v.contents.shells = shells;
        f->store->publish();
        // The comparison waits in the runner, and the model still has its old 3000 rows. The
        // 3001st shows up only after runAll().
        QCOMPARE(runner->heldCount(), 1);
        QCOMPARE(model->rowCount(), 3000);
        runner->runAll();
        QTRY_COMPARE(model->rowCount(), 3001);
        QCOMPARE(resets.count(), 0);
        QVERIFY(model->entry(1500).shell->favorite);
        QVERIFY(model->isSelected(model->entry(1500)));
        QCOMPARE(list->currentIndex().row(), 1500);
        // Not back at the start, as after a reset; the view's own new layout may move it a few
        // rows, as it does for a change made at once.
        QTRY_VERIFY(topRow() >= 0);
        // Half the old top row is a wide margin for the few rows the view may move, yet far from
        // row 0, where a reset would leave it.
        QVERIFY2(topRow() > top / 2, qPrintable(QString::number(topRow())));
    }

    // A short list narrows row by row, a long one is replaced at once: either way the open item
    // stays the selected row and the keyboard's current row stays on its item.
    void searchKeepsSelectedAndCurrentItem_data()
    {
        // The query is typed one key at a time in the test; each length of list is tried with and
        // without folder headers, because headers shift the row numbers.
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("query");
        QTest::newRow("short list") << 40 << 0 << "33";
        QTest::newRow("short list in folders") << 40 << 3 << "33";
        QTest::newRow("long list") << 3000 << 0 << "99";
        QTest::newRow("long list in folders") << 3000 << 3 << "99";
    }
    // For 40 items the first key "3" leaves 13 hits (3, 13, 23 and 30 to 39) and "33" leaves one.
    // For 3000 items "9" leaves 813 and "99" leaves 57. The item followed through all this must
    // keep its place in the view's current row, wherever its row number moves.
    void searchKeepsSelectedAndCurrentItem()
    {
        QFETCH(int, items);
        QFETCH(int, folders);
        QFETCH(QString, query);
        makePage(1000);
        QList<VaultFolder> folderList;
        for (int i = 0; i < folders; ++i)
            folderList.append({QStringLiteral("f%1").arg(i), QStringLiteral("Folder %1").arg(i)});
        QList<VaultItemShell> shells;
        for (int i = 0; i < items; ++i) {
            // Items are dealt to the folders in turn: with 3 folders, item 33 goes to f0 and item
            // 34 to f1. Without folders the items carry no folder id at all.
            shells << F::shell(QString::number(i), QStringLiteral("item %1").arg(i, 4, 10, QLatin1Char('0')),
                               folders ? std::optional(QStringLiteral("f%1").arg(i % folders)) : std::nullopt);
        }
        f->store->load(shells, folderList);
        // 40 - 7 is 33, so "item 0033" holds the query "33"; 3000 - 7 is 2993, so "item 2993"
        // holds "99". Changing the counts or the queries in the data table has to keep this true.
        const QString picked = QString::number(items - 7); // its name holds the query
        ItemListModel *model = page->listPanel()->model();
        QListView *list = page->listPanel()->listView();
        // The row is searched for anew each time, since headers and vanished rows change its
        // number. The result is -1 when the item is not listed.
        const auto rowOfPicked = [&] {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (!model->entry(row).isHeader && model->entry(row).shell->id == picked)
                    return row;
            }
            return -1;
        };
        page->browsing().selectItem(picked);
        list->setCurrentIndex(model->index(rowOfPicked()));
        // The first key keeps many rows, the second few.
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            QTest::keyClicks(page->searchField(), query.mid(typed - 1, 1));
            QCOMPARE(page->browsing().filter().searchQuery, query.left(typed));
            const int row = rowOfPicked();
            QVERIFY(row >= 0);
            // A search shows no item; the keyboard's current row stays on its item.
            QVERIFY(!page->browsing().selection().selectedItemId);
            QVERIFY(!model->isSelected(model->entry(row)));
            // The model has moved, removed or replaced rows around the item, and the view's
            // current index must have gone along to the item's new row.
            QCOMPARE(list->currentIndex().row(), row);
            // Shown again, the item is the selected row of the list the search made.
            page->browsing().selectItem(picked);
            QVERIFY(model->isSelected(model->entry(row)));
            // Counts item rows only. Headers are let through by the check of the names and left
            // out of the total, which must agree with the number of shells the view holds for this
            // query.
            qsizetype hits = 0;
            for (int r = 0; r < model->rowCount(); ++r) {
                const ListEntry e = model->entry(r);
                QVERIFY(e.isHeader || e.shell->name.contains(query.left(typed)));
                hits += !e.isHeader;
            }
            QCOMPARE(hits, page->view().filteredShells.size());
        }
        // A key that lets it through no longer leaves no current row behind.
        QTest::keyClicks(page->searchField(), "x");
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!list->currentIndex().isValid());
    }

    // Takes one page through the error view, the offline banner, the pending banner and the empty
    // vault. The steps build on each other: the offline state and its pending change stay set
    // while the reason is added and while the count changes.
    void statesShowBannersAndViews()
    {
        makePage(1000);
        ListPanel *panel = page->listPanel();
        f->store->v.status = VaultPageView::Status::Error;
        // The exception carries a code; the page has to turn it into the sentence compared below.
        f->store->v.error = std::make_exception_ptr(CodedException(QStringLiteral("vault_not_loaded")));
        f->store->publish();
        QVERIFY(panel->findChild<QWidget *>("errorView")->isVisible());
        QCOMPARE(panel->findChild<QLabel *>("errorText")->text(),
                 QStringLiteral("The vault is not loaded yet. Sync and try again."));
        panel->findChild<QPushButton *>("retry")->click();
        QVERIFY(f->store->calls.contains("sync"));

        f->store->v.isOffline = true;
        f->store->v.pendingWriteCount = 1;
        // load() takes the two fields set just before along to the page, so no publish() is needed
        // in between. The vault is empty, which also brings up the empty text checked further
        // down.
        f->store->load({});
        QVERIFY(panel->findChild<QWidget *>("offlineBanner")->isVisible());
        // Why is not known: the banner's sentence alone, with a retry.
        auto *reason = panel->findChild<QLabel *>("offlineReason");
        QVERIFY(!reason->isVisible());
        // Syncs from earlier steps are in the log already. Without clearing it, the check after
        // this retry would pass even if the button did nothing.
        f->store->calls.clear();
        auto *retry = panel->findChild<QPushButton *>("offlineRetry");
        QVERIFY(retry->isVisible());
        QCOMPARE(retry->accessibleName(), QStringLiteral("Retry"));
        retry->click();
        QVERIFY(f->store->calls.contains("sync"));
        // The server timed out: the banner says so under its sentence.
        f->store->v.offlineReason = std::make_exception_ptr(
            DetailedException(QStringLiteral("sync_timed_out"), QStringLiteral("30")));
        f->store->publish();
        QVERIFY(reason->isVisible());
        // The expected sentence is built from the same code and the same detail, "30", as the
        // exception in the state, so the test follows the wording of the English texts.
        const QString timedOut = failureTextOfCode(*lookupAppLocalizations(QStringLiteral("en")),
                                                   QStringLiteral("sync_timed_out"), QStringLiteral("30"));
        QCOMPARE(reason->text(), timedOut);
        // The banner's fill lies under its texts and its button once, not again in a box of each.
        const QImage banner = panel->findChild<QWidget *>("offlineBanner")->grab().toImage();
        // A pixel near the banner's corner stands for its fill. The top left pixel of each inner
        // widget must have the same colour; a translucent fill painted a second time by that
        // widget would show there as another shade.
        const QColor fill = banner.pixelColor(2, 2);
        for (QWidget *inside : {static_cast<QWidget *>(reason), panel->findChild<QWidget *>("offlineRetry")}) {
            const QPoint corner = inside->mapTo(panel->findChild<QWidget *>("offlineBanner"), QPoint(0, 0));
            QCOMPARE(banner.pixelColor(corner), fill);
        }
        QCOMPARE(retry->accessibleDescription(), timedOut);
        // The count is 1 here and 3 below, to cover the singular and the plural of the sentence; 0
        // in between hides the banner.
        QCOMPARE(panel->findChild<QWidget *>("pendingBanner")->findChildren<QLabel *>().last()->text(),
                 QStringLiteral("1 change pending sync"));
        QCOMPARE(panel->findChild<QLabel *>("emptyText")->text(), QStringLiteral("Vault is empty"));
        QVERIFY(panel->findChild<QLabel *>("emptyText")->isVisible());
        f->store->v.pendingWriteCount = 0;
        f->store->publish();
        QVERIFY(!panel->findChild<QWidget *>("pendingBanner")->isVisible());
        f->store->v.pendingWriteCount = 3;
        f->store->publish();
        QVERIFY(panel->findChild<QWidget *>("pendingBanner")->isVisible());
        QCOMPARE(panel->findChild<QWidget *>("pendingBanner")->findChildren<QLabel *>().last()->text(),
                 QStringLiteral("3 changes pending sync"));
    }

    // The list's form button shows the form it switches from, drawn anew at each switch and kept
    // while other states come in.
    void formButtonFollowsTheListForm()
    {
        makePage(1000);
        f->store->load({});
        auto *toggle = page->listPanel()->findChild<QToolButton *>("compactToggle");
        // Draws the icon at 18 by 18 with a pixel ratio of 2 and returns the pixels. QIcon has no
        // comparison of its own, while images can be compared.
        const auto drawn = [toggle] { return toggle->icon().pixmap(QSize(18, 18), 2.0).toImage(); };
        const QImage regular = drawn();
        const QString regularTip = toggle->toolTip();
        toggle->click();
        // The tooltip is used as the sign that the switch has arrived; the icon is read after
        // that.
        QTRY_VERIFY(toggle->toolTip() != regularTip);
        const QImage compact = drawn();
        QVERIFY(compact != regular);
        // A state that has nothing to do with the list's form must leave the button as it is.
        f->store->publish();
        QCOMPARE(drawn(), compact);
        toggle->click();
        QTRY_COMPARE(toggle->toolTip(), regularTip);
        QCOMPARE(drawn(), regular);
    }

    // A sync that failed over a loaded vault: the rows and the sidebar stay, a banner says why and
    // syncs again; once a sync succeeds the banner goes.
    void failedSyncShowsABannerAboveTheList()
    {
        makePage(1000);
        ListPanel *panel = page->listPanel();
        // Set before load(), so the vault arrives loaded and with its failure at once. That is
        // what sets this case apart from Status::Error, where the error view is shown.
        f->store->v.syncFailure = std::make_exception_ptr(CodedException(QStringLiteral("sync_answer_unrecognised")));
        f->store->load({F::shell("1", "Bank"), F::shell("2", "Mail", {}, CipherType::Card)});

        const QStringList rows = rowTexts(panel->model());
        QVERIFY2(rows.contains("Bank") && rows.contains("Mail"), qPrintable(rows.join(", ")));
        QVERIFY(panel->findChild<QListView *>()->isVisible());
        QVERIFY(!panel->findChild<QWidget *>("errorView")->isVisible());
        QWidget *banner = panel->findChild<QWidget *>("syncFailureBanner");
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->accessibleName(), QStringLiteral("Sync error"));
        QCOMPARE(panel->findChild<QLabel *>("syncFailureText")->text(),
                 QStringLiteral("The server's answer was not recognised. A network login page (as in hotels or on "
                                "trains) may be in the way: sign in to the network and sync again."));
        auto *retry = panel->findChild<QPushButton *>("syncFailureRetry");
        QCOMPARE(retry->accessibleName(), QStringLiteral("Retry"));
        retry->click();
        QVERIFY(f->store->calls.contains("sync"));

        // The end of the failure takes away the banner alone: the rows must equal those read while
        // it was shown.
        f->store->v.syncFailure = nullptr;
        f->store->publish();
        QVERIFY(!banner->isVisible());
        QCOMPARE(rowTexts(panel->model()), rows);
    }

    // "All" counts the trashed item too and reads 4. The five type rows count active items only:
    // one login, one card and one SSH key add up to 3, and the trashed login shows in the badge of
    // the trash instead.
    void sidebarCounts()
    {
        makePage(1000);
        f->store->load({F::shell("1", "a"), F::shell("2", "b", {}, CipherType::Card),
                        F::shell("3", "c", {}, CipherType::SshKey), F::shell("4", "d", {}, CipherType::Login, true)});
        VaultSidebar *sidebar = page->sidebar();
        // The sidebar's rows may come after the state, so the test waits for the first one before
        // it reads any count.
        QTRY_VERIFY(SidebarRows::category(sidebar, 0).isValid());
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 0)), QStringLiteral("4"));
        int sum = 0;
        for (int i = 1; i < 6; ++i)
            sum += SidebarRows::countText(SidebarRows::category(sidebar, i)).toInt();
        QCOMPARE(sum, 3);
        QCOMPARE(sidebar->findChild<QLabel *>("trashBadge")->text(), QStringLiteral("1"));
        QVERIFY(SidebarRows::isChosen(sidebar, SidebarRows::category(sidebar, 0)));
    }

    void sidebarTagsFilterAndKeepCounts()
    {
        makePage(1000);
        // Makes a login with the given tags, since the store's own shell helper is not given any.
        const auto tagged = [](const QString &id, const QString &name, QStringList tags, bool trashed = false) {
            VaultItemShell s = F::shell(id, name, {}, CipherType::Login, trashed);
            s.tags = tags;
            return s;
        };
        f->store->load({tagged("1", "alpha", {"work", "Home"}), tagged("2", "beta", {"work"}),
                        tagged("3", "gamma", {"b"}), tagged("4", "delta", {"old"}, true)});
        VaultSidebar *sidebar = page->sidebar();
        // Reads the tag chips in the order the sidebar holds them, told from its other buttons by
        // the "tag:" in their object names. A "*" marks a checked chip, so one comparison covers
        // names, order and state.
        const auto chips = [&] {
            QStringList out;
            for (QPushButton *b : sidebar->findChildren<QPushButton *>()) {
                if (b->objectName().startsWith("tag:"))
                    out << b->text() + (b->isChecked() ? "*" : "");
            }
            return out;
        };
        // Looks the chip up by its tag at each use, so that no pointer to a button is kept while
        // the sidebar changes. Null when there is no such chip.
        const auto chip = [&](const QString &tag) {
            return sidebar->findChild<QPushButton *>(QStringLiteral("tag:") + tag);
        };
        // One chip per tag of the active items, in plain character order; trashed items add none.
        QCOMPARE(chips(), (QStringList{"Home", "b", "work"}));
        ItemListModel *model = page->listPanel()->model();

        chip("work")->click();
        QCOMPARE(page->browsing().filter().selectedTags, (QSet<QString>{"work"}));
        QTRY_COMPARE(chips(), (QStringList{"Home", "b", "work*"}));
        // Both items carry "work". With "Home" added, "beta" drops out, as it has no second tag.
        QCOMPARE(rowTexts(model), (QStringList{"alpha", "beta"}));
        chip("Home")->click();
        QCOMPARE(page->browsing().filter().selectedTags, (QSet<QString>{"work", "Home"}));
        QCOMPARE(rowTexts(model), (QStringList{"alpha"})); // every selected tag must be carried
        // Counts ignore tags, and "All" stays highlighted.
        QTRY_VERIFY(SidebarRows::category(sidebar, 0).isValid());
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 0)), QStringLiteral("4"));
        QCOMPARE(SidebarRows::countText(SidebarRows::category(sidebar, 1)), QStringLiteral("3"));
        QVERIFY(SidebarRows::isChosen(sidebar, SidebarRows::category(sidebar, 0)));

        // A search overrides the tags: the chip changes, the list does not.
        QTest::keyClicks(page->searchField(), "a");
        // The rows found by the search, to be compared after a third tag is chosen.
        const QStringList searched = rowTexts(model);
        QTRY_VERIFY(chip("b"));
        chip("b")->click();
        QCOMPARE(page->browsing().filter().selectedTags, (QSet<QString>{"work", "Home", "b"}));
        QCOMPARE(rowTexts(model), searched);
        QCOMPARE(page->searchField()->text(), QStringLiteral("a")); // choosing a tag keeps the search
        page->findChild<QToolButton *>("clearSearch")->click();
        // With the search gone the tags apply again, and no item carries "work", "Home" and "b"
        // together.
        QCOMPARE(rowTexts(model), QStringList());

        // Toggling the chips off again leaves no tag filter and every item shown.
        for (const char *tag : {"b", "Home", "work"}) {
            // Waits until the chip is there and checked. A click on an unchecked chip would add
            // its tag to the filter instead of taking it away.
            QTRY_VERIFY(chip(tag) && chip(tag)->isChecked());
            chip(tag)->click();
        }
        QCOMPARE(page->browsing().filter().selectedTags, QSet<QString>());
        QTRY_COMPARE(chips(), (QStringList{"Home", "b", "work"}));
        QCOMPARE(rowTexts(model), (QStringList{"alpha", "beta", "gamma"}));
    }

    // The one folder is named "Work/Servers", so the tree gets a node "Work" that stands for no
    // folder. Such a node has no id and no menu, and a click on it opens the branch without
    // filtering. Its child appears only then, and a click on the child does filter.
    void sidebarTreesSelectAndExpand()
    {
        makePage(1000);
        f->store->load({F::shell("1", "a", QStringLiteral("srv"))}, {{"srv", "Work/Servers"}});
        // The three values are the collection's id, its name and its organisation. The id and the
        // organisation come back in the call expected at the end, "deleteCollection:org:c1".
        f->store->v.contents.collections = {{"c1", "Team", "org"}};
        f->store->publish();
        // Typed so that choosing a folder further down has a search to empty.
        QTest::keyClicks(page->searchField(), "a");
        VaultSidebar *sidebar = page->sidebar();
        using SidebarRows::shown;
        const QModelIndex work = shown(sidebar, SidebarModel::Folders, "Work");
        QVERIFY(work.isValid());
        QVERIFY(!work.data(SidebarModel::IdRole).isValid());
        QVERIFY(!sidebar->showNodeMenu(work, QPoint()));
        QVERIFY(!shown(sidebar, SidebarModel::Folders, "Work/Servers").isValid());
        SidebarRows::click(sidebar, work);
        QTRY_VERIFY(shown(sidebar, SidebarModel::Folders, "Work/Servers").isValid());
        // The call log shows whether the click on "Work" set a filter; the tree opening would not
        // tell.
        QVERIFY(!f->store->calls.contains("filter"));
        SidebarRows::click(sidebar, shown(sidebar, SidebarModel::Folders, "Work/Servers"));
        QCOMPARE(page->browsing().filter().selectedFolderId, std::optional<QString>("srv"));
        QCOMPARE(page->searchField()->text(), QString()); // choosing a folder empties the search
        QTRY_VERIFY(SidebarRows::isChosen(sidebar, shown(sidebar, SidebarModel::Folders, "Work/Servers")));

        // A collection's menu only deletes, through the collection call with its organisation.
        const QModelIndex team = shown(sidebar, SidebarModel::Collections, "Team");
        QMenu *menu = sidebar->showNodeMenu(team, QPoint(0, 0));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete folder"));
        menu->actions().first()->trigger();
        QDialog *dialog = openDialog(page);
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>("confirm")->click();
        QTRY_VERIFY(f->store->calls.contains("deleteCollection:org:c1"));
    }

    void renameKeepsDialogOpenOnBlankAndSendsTrimmed()
    {
        makePage(1000);
        f->store->load({}, {{"w", "Work"}, {"srv", "Work/Servers"}});
        // With the folder chosen, its row is expected to be shown without a click on "Work" first,
        // which the tree test needs to open the branch.
        page->browsing().setFolderFilter(QStringLiteral("srv"));
        const QModelIndex row = SidebarRows::shown(page->sidebar(), SidebarModel::Folders, "Work/Servers");
        QVERIFY(row.isValid());
        QMenu *menu = page->sidebar()->showNodeMenu(row, QPoint(0, 0));
        // The first of the two entries opens the rename dialog.
        QCOMPARE(menu->actions().size(), 2);
        menu->actions().first()->trigger();
        QDialog *dialog = openDialog(page);
        auto *field = dialog->findChild<QLineEdit *>("field");
        QCOMPARE(field->text(), QStringLiteral("Work/Servers"));
        // Spaces alone count as blank: the dialog stays open and can be used again for the next
        // try.
        field->setText("   ");
        dialog->findChild<QPushButton *>("confirm")->click();
        QVERIFY(dialog->isVisible());
        field->setText("  Servers ");
        dialog->findChild<QPushButton *>("confirm")->click();
        // The field holds the folder's full path, and what is sent is the trimmed text as entered.
        // "Servers" therefore replaces "Work/Servers" as a whole; the part before the slash is not
        // put back.
        QTRY_VERIFY(f->store->calls.contains("rename:srv:Servers"));
    }

    // The choices are numbered in the order listed: choice0 is "Never" and choice5 is "1 hour".
    // The limit starts at 5 minutes, and the clock shows whether a new choice takes effect on the
    // vault that is unlocked now.
    void autoLockChoices()
    {
        f->unlock(5);
        makePage(1000);
        f->store->load({});
        page->sidebar()->showAutoLockDialog();
        QDialog *dialog = openDialog(page);
        QVERIFY(dialog);
        QCOMPARE(buttonTexts(dialog),
                 (QStringList{"Never", "1 minute", "5 minutes", "15 minutes", "30 minutes", "1 hour"}));
        // Leaves one minute of the old limit, so an old timer still running would lock during the
        // next 30 minutes.
        f->signIn.clock->advance(std::chrono::minutes(4));
        dialog->findChild<QPushButton *>("choice5")->click();
        QTRY_VERIFY(!dialog->isVisible());
        // The choice is stored in minutes, as text.
        QCOMPARE(f->signIn.prefs->value(QStringLiteral("sv_auto_lock_minutes")), QStringLiteral("60"));
        // The timer restarted with the new value: the old five minutes pass without a lock.
        f->signIn.clock->advance(std::chrono::minutes(30));
        QCOMPARE(f->lockState(), LockState::Unlocked);

        page->sidebar()->showAutoLockDialog();
        openDialog(page)->findChild<QPushButton *>("choice0")->click();
        QTRY_VERIFY(!openDialog(page));
        // "Never" is kept as no value at all, not as a number of minutes. Five hours then pass,
        // far more than the longest limit on offer, and the vault stays unlocked.
        QVERIFY(!awaitTask(f->signIn.storage->getAutoLockMinutes()));
        f->signIn.clock->advance(std::chrono::hours(5));
        QCOMPARE(f->lockState(), LockState::Unlocked);
    }

    void searchKeys_data()
    {
        // Ctrl or Meta alone with F moves the focus to the search field. Shift added to Ctrl makes
        // it another shortcut, and a plain F belongs to the list.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("focuses");
        QTest::newRow("Ctrl+F") << int(Qt::ControlModifier) << true;
        QTest::newRow("Meta+F") << int(Qt::MetaModifier) << true;
        QTest::newRow("Ctrl+Shift+F") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("F alone") << int(Qt::NoModifier) << false;
    }
    void searchKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, focuses);
        makePage(1000);
        f->store->load({F::shell("1", "alpha")});
        // A widget has the keyboard focus only inside the active window, so the focus checks would
        // fail without this wait.
        f->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->root.get()));
        QListView *list = page->listPanel()->listView();
        // The key is sent to the list, so the field can gain the focus only if the page handles
        // the shortcut.
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_F, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(page->searchField()->hasFocus(), focuses);
    }

    // One Escape undoes one level: the first ends the multi-selection and leaves item 3 open, the
    // second closes that item. The store's log shows that the second one was passed on as a
    // selection of nothing.
    void escapeEndsMultiSelectThenSelection()
    {
        makePage(1000);
        f->store->load({F::shell("1", "alpha"), F::shell("2", "beta"), F::shell("3", "gamma")});
        f->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->root.get()));
        page->browsing().selectItem("3");
        page->browsing().toggleBulkSelection("1");
        page->browsing().toggleBulkSelection("2");
        QListView *list = page->listPanel()->listView();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(page->browsing().selection().bulkSelectedIds, QStringList());
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("3"));
        // Without a multi-selection the next one ends the selection.
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(page->browsing().selection().selectedItemId, std::nullopt);
        QCOMPARE(f->store->calls.last(), QStringLiteral("select:<none>"));
    }

    void profileSwitcher()
    {
        makePage(1000);
        f->store->load({F::shell("1", "alpha")});
        auto *chip = page->sidebar()->findChild<ProfileSwitcher *>("profileSwitcher");
        QVERIFY(chip);
        QCOMPARE(chip->toolTip(), QStringLiteral("Switch profile"));
        QVERIFY(chip->text().startsWith("All profiles"));
        // Builds the switcher's menu and lists its entries, with "-" for a separator and "*" after
        // the checked one. The caller owns the menu from buildMenu(), so it is deleted when the
        // helper returns.
        const auto entries = [&] {
            QStringList out;
            std::unique_ptr<QMenu> menu(chip->buildMenu());
            for (QAction *a : menu->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? "*" : ""));
            return out;
        };
        QCOMPARE(entries(), (QStringList{"All profiles*", "-", "Manage profiles…"}));

        // Profiles are created through the notifier, not through the switcher, so the texts
        // checked next show that the switcher follows the shared state.
        ProfilesNotifier &profiles = f->container->read(profilesNotifierProvider.notifier);
        const VaultProfile work = awaitTask(
            profiles.createProfile("Work", kDefaultProfileIcon, kProfileColors[0], {}, false, true));
        awaitTask(profiles.setActiveProfile(work.id));
        QVERIFY(chip->text().startsWith("Work"));
        QCOMPARE(entries(), (QStringList{"All profiles", "-", "Work*", "-", "Manage profiles…"}));
        QSignalSpy manage(page, &VaultPage::profilesRequested);
        // choose() takes such reserved strings for the entries that are not a profile. Managing
        // the profiles must leave the active one as it was; "__all__" ends it.
        chip->choose("__manage__");
        QCOMPARE(manage.count(), 1);
        QVERIFY(page->findChild<ProfileManagementPage *>()); // opened over the vault page
        const ActiveVaultProfile active = f->container->read(activeVaultProfileProvider);
        QCOMPARE(active->id, work.id);
        chip->choose("__all__");
        QTRY_VERIFY(!f->container->read(activeVaultProfileProvider));
        QVERIFY(chip->text().startsWith("All profiles"));
        // The narrow layout's app bar carries one too.
        QCOMPARE(page->findChildren<ProfileSwitcher *>().size(), 2);
    }

    // Changes the server has not taken stay behind with a sign-out: the dialog says how many and
    // offers to stay.
    void logoutWarnsOfUnsentChanges_data()
    {
        // The warning joins a sentence about waiting changes, one about refused changes and a
        // closing note, with a blank line between them. A count of 0 leaves its sentence out.
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("warning");
        // The last paragraph counts every change left behind, the refused ones with the waiting ones.
        const auto note = [](int count) {
            return count == 1 ? QStringLiteral("This change stays on this device and shows again only when you sign in "
                                               "to this account.")
                              : QStringLiteral("These %1 changes stay on this device and show again only when you "
                                               "sign in to this account.")
                                    .arg(count);
        };
        // One change left behind is spoken of as one.
        QTest::newRow("one waiting") << 1 << 0 << "1 change has not reached the server yet.\n\n" + note(1);
        QTest::newRow("refused") << 0 << 3 << "3 changes were refused by the server.\n\n" + note(3);
        // 2 waiting and 1 refused: each sentence has its own number and its own singular or
        // plural, and the note speaks of 2 + 1 = 3 changes.
        QTest::newRow("both") << 2 << 1
                              << "2 changes have not reached the server yet.\n\n1 change was refused by the server.\n\n"
                                     + note(3);
    }
    void logoutWarnsOfUnsentChanges()
    {
        QFETCH(int, waiting);
        QFETCH(int, refused);
        QFETCH(QString, warning);
        makePage(1000);
        f->store->load({}, {});
        f->store->v.pendingWriteCount = waiting;
        // Adds one refused write per count; the dialog takes the number from the length of this
        // list, while the waiting changes come as a plain number.
        for (int i = 0; i < refused; ++i)
            f->store->v.refusedWrites.append(RefusedWrite{i + 1, QStringLiteral("item %1").arg(i),
                                                          QStringLiteral("Item"), RefusedWrite::Reason::Refused, 400});
        f->store->publish();
        page->sidebar()->confirmLogout();
        QDialog *dialog = openDialog(page);
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(), warning);
        QCOMPARE(dialog->findChild<QPushButton *>("cancel")->text(), QStringLiteral("Stay signed in"));
        // Staying must not sign out. The dialog is then opened a second time to confirm, which
        // also shows that cancelling leaves it usable.
        dialog->findChild<QPushButton *>("cancel")->click();
        QVERIFY(!f->store->calls.contains("logout"));
        page->sidebar()->confirmLogout();
        openDialog(page)->findChild<QPushButton *>("confirm")->click();
        QVERIFY(f->store->calls.contains("logout"));
    }

    // With no unsent changes the sign-out dialog carries its plain text. The second half follows a
    // new item from the choice of its type to the request the page sends out.
    void logoutAndNewItemDialogs()
    {
        makePage(1000);
        f->store->load({}, {{"z", "Zeta"}, {"a", "Alpha"}, {"m", "Misc"}});
        page->sidebar()->confirmLogout();
        QDialog *dialog = openDialog(page);
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("You will be signed out and vault keys will be cleared from memory."));
        dialog->findChild<QPushButton *>("cancel")->click();
        QVERIFY(!f->store->calls.contains("logout"));
        page->sidebar()->confirmLogout();
        openDialog(page)->findChild<QPushButton *>("confirm")->click();
        QVERIFY(f->store->calls.contains("logout"));

        // The active profile covers two known folders and one that does not exist. The folder
        // expected for the new item is "a": "Alpha" comes before "Zeta" by name although "z" is
        // listed first, and "m" is not part of the profile.
        f->store->v.activeProfileFolderIds = QStringList{"z", "a", "gone"};
        f->store->publish();
        QSignalSpy requested(page, &VaultPage::newItemRequested);
        page->sidebar()->showNewItemDialog();
        dialog = openDialog(page);
        QCOMPARE(buttonTexts(dialog), (QStringList{"Login", "Secure note", "Card", "Identity", "SSH key"}));
        // Choice 4 is the fifth type, the SSH key. The request carries the type first and the
        // folder second.
        dialog->findChild<QPushButton *>("choice4")->click();
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().at(0).value<CipherType>(), CipherType::SshKey);
        QCOMPARE(requested.first().at(1).value<std::optional<QString>>(), std::optional<QString>("a"));
    }

    // A click with Ctrl starts the multi-selection, plain clicks then tick and untick, and
    // unticking the last item ends it. While it lasts, a header with the count takes the place of
    // the search field, and no item is opened.
    void multiSelectAndBulkBar()
    {
        makePage(1000);
        f->store->load({F::shell("1", "a"), F::shell("2", "b"), F::shell("3", "c")});
        ListPanel *panel = page->listPanel();
        QListView *list = panel->listView();
        clickRow(list, 0, Qt::ControlModifier);
        QCOMPARE(page->browsing().selection().bulkSelectedIds, QStringList{"1"});
        QVERIFY(panel->findChild<QWidget *>("selectionHeader")->isVisible());
        QVERIFY(!page->searchField()->isVisible());
        QVERIFY(panel->findChild<QPushButton *>("bulkMoveToTrash")->isVisible());
        QVERIFY(!panel->findChild<QPushButton *>("bulkRestore")->isVisible());
        clickRow(list, 1); // a plain tap ticks in multi-select mode
        QCOMPARE(page->browsing().selection().bulkSelectedIds, (QStringList{"1", "2"}));
        QVERIFY(!page->browsing().selection().selectedItemId);
        QCOMPARE(panel->findChild<QLabel *>("selectedCount")->text(), QStringLiteral("2 selected"));
        // Both rows are ticked, so these clicks untick them, and the empty selection brings the
        // search field back.
        clickRow(list, 0);
        clickRow(list, 1);
        QVERIFY(page->searchField()->isVisible());

        // Long press starts it as well.
        const QRect rect = list->visualRect(list->model()->index(2, 0));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rect.center());
        // Holds the button down long enough to count as a long press. The release that follows
        // must not be taken for a click that opens or unticks the item.
        QTest::qWait(650);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(page->browsing().selection().bulkSelectedIds, QStringList{"3"});
        QVERIFY(!page->browsing().selection().selectedItemId);
    }

    // In the trash the bulk bar offers restoring and deleting for good instead of moving to the
    // trash. Deleting asks first, and a dismissed dialog must send nothing.
    void trashBulkActions()
    {
        FakeVaultStore *store = f->store.get(); // restores go to the store
        makePage(1000);
        f->store->load({F::shell("1", "a", {}, CipherType::Login, true),
                        F::shell("2", "b", {}, CipherType::Login, true),
                        F::shell("3", "c", {}, CipherType::Login, true)});
        page->browsing().setShowTrash(true);
        // Ticked in the order 2, 1, unlike the order of the list, so the restore order checked
        // below can come only from the selection.
        page->browsing().toggleBulkSelection("2");
        page->browsing().toggleBulkSelection("1");
        ListPanel *panel = page->listPanel();
        auto *restore = panel->findChild<QPushButton *>("bulkRestore");
        auto *deleteForever = panel->findChild<QPushButton *>("bulkDeleteForever");
        QVERIFY(restore->isVisible() && deleteForever->isVisible());
        QVERIFY(!panel->findChild<QPushButton *>("bulkMoveToTrash")->isVisible());
        QCOMPARE(restore->text(), QStringLiteral("Restore"));
        QCOMPARE(deleteForever->text(), QStringLiteral("Delete Forever"));

        deleteForever->click();
        QDialog *dialog = openDialog(page);
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("Permanently delete 2 items? This cannot be undone."));
        dialog->reject();
        QVERIFY(!f->store->calls.contains("bulkPermanentDelete"));
        deleteForever->click();
        openDialog(page)->findChild<QPushButton *>("confirm")->click();
        QTRY_VERIFY(f->store->calls.contains("bulkPermanentDelete"));

        // Restores go one by one in selection order; a failure keeps the selection.
        store->failingId = "1";
        f->store->calls.clear();
        restore->click();
        QTRY_VERIFY(store->restored.contains("1"));
        // The store notes item 1 as well, though its restore fails, so waiting for it means that
        // both have been tried. Item 2 went through and still stays selected along with the failed
        // one, so the whole selection can be sent again.
        QCOMPARE(store->restored, (QStringList{"2", "1"}));
        QCOMPARE(page->browsing().selection().bulkSelectedIds, (QStringList{"2", "1"}));
        store->failingId.clear();
        restore->click();
        QTRY_VERIFY(page->browsing().selection().bulkSelectedIds.isEmpty());
    }

    // In the narrow layout a tap opens a page of its own for the item. Its title comes from the
    // shell and is there at once; the content shows progress until the item is decrypted and
    // published.
    void narrowTapOpensDetailPage()
    {
        makePage(879);
        f->store->load({F::shell("1", "alpha")}, {}, false);
        clickRow(page->listPanel()->listView(), 0);
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("1"));
        auto *detail = page->findChild<QWidget *>("narrowDetailPage");
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(detail->findChild<QLabel *>("narrowDetailTitle")->text(), QStringLiteral("alpha"));
        QVERIFY(detail->findChild<QWidget *>("detailProgress")->isVisible());
        f->store->markDecrypted("1");
        f->store->publish();
        QVERIFY(detail->findChild<QLabel *>("detailName")->isVisible());
        QCOMPARE(detail->findChild<QLabel *>("detailType")->text(), QStringLiteral("Login"));
    }

    // The quick buttons of a login row work without the mouse: keys on the current row, and
    // the row's context menu from the Menu key or the mouse, whose entries assistive tools can
    // press. A row offers only what it has: no URI, no open; not a login, no menu.
    void rowQuickActionsWithoutTheMouse()
    {
        // Three rows with different abilities: "site" has an address and a password, "bare" has a
        // username alone, and "note" is not a login. Fill is thus expected from the first two,
        // open from the first.
        makePage(1200);
        VaultItemShell site = F::shell("site", "site");
        site.firstUri = QStringLiteral("https://example.com");
        site.hasPassword = true;
        site.favorite = true;
        VaultItemShell bare = F::shell("bare", "bare");
        bare.hasUsername = true;
        f->store->load({site, bare, F::shell("note", "note", {}, CipherType::SecureNote)}, {}, true);
        ListPanel *panel = page->listPanel();
        QListView *list = panel->listView();
        // Finds a row by its text, as the order of the rows is not what this test is about.
        const auto rowOf = [&](const QString &name) {
            const int row = int(rowTexts(panel->model()).indexOf(name));
            return list->model()->index(row, 0);
        };
        QSignalSpy fills(panel, &ListPanel::quickFillRequested);
        QSignalSpy opens(panel, &ListPanel::quickOpenRequested);
        // Returns the requests since the last call and empties both spies, so each check starts
        // afresh. Fills are listed before opens whatever their order in time: "fill site", "open
        // site", "fill bare" comes back as "fill site", "fill bare", "open site".
        const auto requested = [&] {
            QStringList out;
            for (const QList<QVariant> &call : fills)
                out << "fill " + call.first().toString();
            for (const QList<QVariant> &call : opens)
                out << "open " + call.first().toString();
            fills.clear();
            opens.clear();
            return out;
        };
        list->setFocus();
        for (const char *name : {"site", "bare", "note"}) {
            list->setCurrentIndex(rowOf(name));
            QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QCOMPARE(requested(), (QStringList{"fill site", "fill bare", "open site"}));
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>()); // the keys select nothing

        // Asks for a row's context menu by key or by mouse. The keyboard event goes to the list
        // and carries no useful position, so the row must come from the current index. The mouse
        // event goes to the viewport, with a point inside the row. Null means that the row offers
        // no menu.
        const auto menuFor = [&](const QString &name, QContextMenuEvent::Reason reason) -> QMenu * {
            const QPoint at = list->visualRect(rowOf(name)).center();
            if (reason == QContextMenuEvent::Keyboard) {
                list->setCurrentIndex(rowOf(name));
                QContextMenuEvent event(reason, QPoint(), list->mapToGlobal(QPoint()));
                QApplication::sendEvent(list, &event);
            } else {
                QContextMenuEvent event(reason, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &event);
            }
            return list->findChild<QMenu *>("rowContextMenu");
        };
        QMenu *menu = menuFor("site", QContextMenuEvent::Keyboard);
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text() + " " + action->shortcut().toString();
        QCOMPARE(entries, (QStringList{"Open URL Ctrl+Shift+O", "Quick fill Ctrl+Shift+L"}));
        QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(menu)->child(1);
        QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Quick fill"));
        QVERIFY(entry->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        menu->actions().at(1)->trigger();
        QCOMPARE(requested(), QStringList{"fill site"});
        // Waits until the closed menu has been deleted. Otherwise the next lookup by name could
        // find this one instead of a new one.
        QTRY_VERIFY(!list->findChild<QMenu *>("rowContextMenu"));

        menu = menuFor("bare", QContextMenuEvent::Mouse);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().first()->trigger();
        QCOMPARE(requested(), QStringList{"fill bare"});
        QTRY_VERIFY(!list->findChild<QMenu *>("rowContextMenu"));
        QVERIFY(!menuFor("note", QContextMenuEvent::Mouse));
    }

    // A screen reader finds the row's quick actions on the row itself, named as the menu names
    // them, with their keys; starting one asks for it as the row's button does. Every item row,
    // a note's too, can be opened as by a click, and then reads as selected. A row reads what it
    // shows: the favourite star with the name, the address as its second line. The rows follow
    // the list when it changes under them.
    void rowsOfferQuickActionsToAssistiveTools()
    {
        // The same three kinds of row as in the test without the mouse, now read and started
        // through the accessibility interfaces of the list and its rows.
        makePage(1200);
        VaultItemShell site = F::shell("site", "site");
        site.firstUri = QStringLiteral("https://example.com");
        site.hasPassword = true;
        site.favorite = true;
        VaultItemShell bare = F::shell("bare", "bare");
        bare.hasUsername = true;
        f->store->load({site, bare, F::shell("note", "note", {}, CipherType::SecureNote)}, {}, true);
        ListPanel *panel = page->listPanel();
        QListView *list = panel->listView();
        QSignalSpy fills(panel, &ListPanel::quickFillRequested);
        QSignalSpy opens(panel, &ListPanel::quickOpenRequested);

        QAccessibleInterface *listIface = QAccessible::queryAccessibleInterface(list);
        QVERIFY(listIface);
        QCOMPARE(listIface->role(), QAccessible::List);
        QCOMPARE(listIface->childCount(), panel->model()->rowCount());
        QStringList offered;
        for (int i = 0; i < listIface->childCount(); ++i) {
            // Child and index have to agree in both directions, and asking twice for a child must
            // give the same interface, since an assistive tool may hold on to one and compare it
            // later.
            QAccessibleInterface *row = listIface->child(i);
            QVERIFY(row && row->isValid());
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->parent(), listIface);
            QCOMPARE(listIface->indexOfChild(row), i);
            QCOMPARE(listIface->child(i), row);
            QAccessibleActionInterface *actions = row->actionInterface();
            QVERIFY(actions);
            QStringList names;
            // Writes each action as its name, a space and its keys. "Open" has no keys, which
            // explains the space left after it in the expected texts.
            for (const QString &name : actions->actionNames())
                names << name + " " + actions->keyBindingsForAction(name).join(QLatin1Char(','));
            offered << row->text(QAccessible::Name) + " [" + row->text(QAccessible::Description)
                           + "]: " + names.join(QStringLiteral(", "));
            QVERIFY(row->state().selectable);
            QVERIFY(!row->state().selected);
        }
        // Sorted, so the comparison does not depend on the order of the rows in the list.
        offered.sort();
        QCOMPARE(offered, (QStringList{"bare []: Open , Quick fill Ctrl+Shift+L", "note []: Open ",
                                       "site, Favorite [https://example.com]: Open , Open URL Ctrl+Shift+O, "
                                       "Quick fill Ctrl+Shift+L"}));

        // Finds a row by the name a screen reader would read, so the favourite is "site, Favorite"
        // and not "site". It goes through the list's children at each call and therefore sees the
        // rows as they are then. Null when no row has the name.
        const auto rowNamed = [&](const QString &name) -> QAccessibleInterface * {
            for (int i = 0; i < listIface->childCount(); ++i) {
                if (listIface->child(i)->text(QAccessible::Name) == name)
                    return listIface->child(i);
            }
            return nullptr;
        };
        rowNamed("site, Favorite")->actionInterface()->doAction(QStringLiteral("Quick fill"));
        rowNamed("site, Favorite")->actionInterface()->doAction(QStringLiteral("Open URL"));
        rowNamed("bare")->actionInterface()->doAction(QStringLiteral("Open URL")); // not offered
        rowNamed("note")->actionInterface()->doAction(QStringLiteral("Quick fill"));
        // Four actions were started, but two of them are not offered by their rows: "bare" has no
        // address and "note" is no login. These must do nothing, which leaves one fill and one
        // open.
        QCOMPARE(fills.size(), 1);
        QCOMPARE(fills.first().first().toString(), QStringLiteral("site"));
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens.first().first().toString(), QStringLiteral("site"));
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>()); // an action selects nothing

        rowNamed("note")->actionInterface()->doAction(QStringLiteral("Open"));
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("note"));
        QVERIFY(rowNamed("note")->state().selected);
        QVERIFY(!rowNamed("bare")->state().selected);
        // The standard press action opens the row like "Open" does, although the rows do not list
        // it among their actions. The selected state moves from one row to the other.
        rowNamed("bare")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("bare"));
        QVERIFY(rowNamed("bare")->state().selected);
        QVERIFY(!rowNamed("note")->state().selected);

        // The reader follows the keyboard to the current row.
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // Moves the view's current row without selecting the item in the browsing state; the
        // accessibility focus has to follow this row.
        list->setCurrentIndex(list->model()->index(int(rowTexts(panel->model()).indexOf("bare")), 0));
        QCOMPARE(listIface->focusChild(), rowNamed("bare"));
        QVERIFY(rowNamed("bare")->state().focused);

        // Rows asked for before a change stand for the new rows after it.
        f->store->load({bare}, {}, true);
        // The list has shrunk from three rows to one while the list's interface was kept, so its
        // count and children must come from the model as it is now.
        QCOMPARE(listIface->childCount(), panel->model()->rowCount());
        QVERIFY(!rowNamed("site"));
        QAccessibleInterface *after = rowNamed("bare");
        QVERIFY(after);
        QCOMPARE(after->actionInterface()->actionNames(), (QStringList{"Open", "Quick fill"}));
        after->actionInterface()->doAction(QStringLiteral("Quick fill"));
        // The total since the start of the test: one fill by "site" earlier and this one by
        // "bare".
        QCOMPARE(fills.size(), 2);
        QCOMPARE(fills.last().first().toString(), QStringLiteral("bare"));
    }

    // The narrow page shows the panel of its own item, hands the edit on, and goes with Back.
    void narrowDetailPageShowsThePanel()
    {
        // The shell puts the row into the list, while the full item in the store's `items`
        // supplies the username the panel shows. Both carry the id "1", which ties them together.
        makePage(600);
        VaultItem item;
        item.id = QStringLiteral("1");
        item.name = QStringLiteral("alpha");
        item.login = LoginDetails{QStringLiteral("alice"), QStringLiteral("pw"), {}, {}, {}};
        f->store->items.append(item);
        f->store->load({F::shell("1", "alpha")});
        QList<VaultItem> edited;
        connect(page, &VaultPage::editRequested, this, [&](const VaultItem &i) { edited << i; });
        clickRow(page->listPanel()->listView(), 0);
        auto *detail = page->findChild<QWidget *>("narrowDetailPage");
        QVERIFY(detail && detail->isVisible());
        auto *panel = detail->findChild<VaultDetailPanel *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->item().id, QStringLiteral("1"));
        QCOMPARE(panel->findChild<QWidget *>("field_username")->findChild<QLabel *>("value")->text(),
                 QStringLiteral("alice"));
        panel->findChild<QWidget *>("detailHeader")->findChild<QToolButton *>("edit")->click();
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(edited.first().id, QStringLiteral("1"));
        // Clearing the selection leaves the page on its item; Back closes it.
        page->browsing().selectItem(std::nullopt);
        // The panel holds on to its own item instead of following the selection; otherwise it
        // would be empty while its page is still open.
        QCOMPARE(panel->item().id, QStringLiteral("1"));
        QVERIFY(panel->isVisible());
        detail->findChild<QToolButton *>("back")->click();
        // The closed page may be deleted a little later, so the test waits until it can no longer
        // be found.
        QTRY_VERIFY(!page->findChild<QWidget *>("narrowDetailPage"));
    }

    // At 880, the first wide width, the same tap fills the pane beside the list and opens no page.
    // The pane goes from its empty view to progress and then, once the item is decrypted and
    // published, to the item itself.
    void wideDetailFollowsSelection()
    {
        makePage(880);
        f->store->load({F::shell("1", "alpha")}, {}, false);
        QWidget *pane = page->findChild<QWidget *>("detailPane");
        QVERIFY(pane->findChild<QWidget *>("emptyDetail")->isVisible());
        clickRow(page->listPanel()->listView(), 0);
        QVERIFY(!page->findChild<QWidget *>("narrowDetailPage"));
        QVERIFY(pane->findChild<QWidget *>("detailProgress")->isVisible());
        f->store->markDecrypted("1");
        f->store->publish();
        QCOMPARE(pane->findChild<QLabel *>("detailName")->text(), QStringLiteral("alpha"));
        QVERIFY(pane->findChild<QLabel *>("detailName")->isVisible());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// generates for it has to be included here, below the class.
OLVARIN_TEST(TestVaultPage)
#include "tst_vault_page.moc"
