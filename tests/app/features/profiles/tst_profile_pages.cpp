/*
 * Exercises the profile switcher, the management page and the profile editor against one profile
 * store kept in test storage. Each test changes the store or acts on a widget, then checks the
 * other side: visible texts after a store change, stored profiles and settings after a user
 * action. Folder names come from a stub that can also stand for a vault that is not loaded.
 * Actions started through widgets finish later, so their effects are awaited with QTRY macros,
 * while the fixture's own add() returns only when the profile has been created.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/profiles/presentation/profile_editor_page.h"
#include "features/profiles/presentation/profile_management_page.h"
#include "features/profiles/presentation/profile_switcher.h"
#include "support/await_task.h"
#include "support/clipped_texts.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Folders as the vault would offer them; absent means the vault is not loaded.
class StubFolders : public ProfileFolderSource
{
public:
    // Changing the list tells nobody: a page that is already open needs changed() emitted
    // afterwards. A list set before a page opens needs no signal.
    std::optional<QList<ProfileFolder>> list;
    std::optional<QList<ProfileFolder>> folders() const override { return list; }
};

// The order of the members matters. The container is made from storage, and root is declared after
// both, so the widgets are destroyed before the container and the storage they work with.
struct PagesFixture
{
    TestStorage storage;
    std::unique_ptr<ProviderContainer> container = storage.container();
    std::shared_ptr<StubFolders> folders = std::make_shared<StubFolders>();
    QWidget root;
    LocalizationScope *scope = new LocalizationScope(&root, QStringLiteral("en"));
    QWidget *host = new QWidget(&root);

    PagesFixture()
    {
        root.resize(800, 700);
        host->resize(800, 700);
        root.show();
        // Waits for the first load, because profiles() reads the current value without waiting.
        awaitTask(container->future(profilesNotifierProvider));
    }
    ProfilesNotifier &notifier() { return container->read(profilesNotifierProvider.notifier); }
    QList<VaultProfile> profiles() { return container->read(profilesNotifierProvider).value().profiles; }
    // The defaults give a profile with no folders that leaves out items without a folder and
    // includes organizations.
    VaultProfile add(const QString &name, QStringList folderIds = {}, bool noFolder = false, bool orgs = true)
    {
        return awaitTask(
            notifier().createProfile(name, kDefaultProfileIcon, kProfileColors[0], folderIds, noFolder, orgs));
    }
};

QStringList menuEntries(ProfileSwitcher *chip)
{
    // Builds a new menu on each call and deletes it on return. A separator becomes "-" and a
    // checked entry gets a trailing "*", so an active Work reads "Work*".
    QStringList out;
    std::unique_ptr<QMenu> menu(chip->buildMenu());
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? "*" : ""));
    return out;
}

QStringList visibleTexts(QWidget *in, const char *name)
{
    QStringList texts;
    // Visibility is judged relative to the given widget, so labels that exist but are hidden, such
    // as the title for an empty page, do not count.
    for (QLabel *label : in->findChildren<QLabel *>(QLatin1String(name)))
        if (label->isVisibleTo(in))
            texts << label->text();
    return texts;
}

} // namespace

// The switcher, the management page and the editor over the profile store.
class TestProfilePages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switcherListsEveryProfileAndChoosesThroughTheStore()
    {
        PagesFixture f;
        auto *chip = new ProfileSwitcher(*f.container, f.host);
        // Without profiles there is a single separator; the second one appears together with the
        // profile entries, which follow the order of creation.
        QCOMPARE(menuEntries(chip), (QStringList{"All profiles*", "-", "Manage profiles…"}));
        const VaultProfile work = f.add("Work");
        f.add("Home");
        QCOMPARE(menuEntries(chip), (QStringList{"All profiles*", "-", "Work", "Home", "-", "Manage profiles…"}));
        chip->choose(work.id);
        QTRY_VERIFY(chip->text().startsWith("Work"));
        QCOMPARE(menuEntries(chip), (QStringList{"All profiles", "-", "Work*", "Home", "-", "Manage profiles…"}));
        QCOMPARE(f.storage.setting("vault_active_profile_id"), std::optional(work.id));
        // The spy has to be connected before choose(), or it would miss the signal.
        QSignalSpy manage(chip, &ProfileSwitcher::manageRequested);
        // This value is a command and not a profile id: it asks for the management page and leaves
        // the active profile alone. Ids made by the store are 16 hexadecimal digits, so they
        // cannot clash with it.
        chip->choose("__manage__");
        QCOMPARE(manage.count(), 1);
        QCOMPARE(f.container->read(activeVaultProfileProvider)->id, work.id); // unchanged
        // The second reserved value clears the active profile, and the setting is removed instead
        // of being stored as an empty text.
        chip->choose("__all__");
        QTRY_VERIFY(!f.container->read(activeVaultProfileProvider));
        QCOMPARE(f.storage.setting("vault_active_profile_id"), std::nullopt);
    }

    // A screen reader finds every entry of the open menu, each a check entry, the active one
    // checked; the active entry shows the check mark in place of its glyph.
    void switcherMenuEntriesAreCheckEntriesForScreenReaders()
    {
        PagesFixture f;
        auto *chip = new ProfileSwitcher(*f.container, f.host);
        const VaultProfile work = f.add("Work");
        chip->choose(work.id);
        QTRY_VERIFY(chip->text().startsWith("Work"));
        // The caller owns the menu returned by buildMenu(), hence the delete at the end of the
        // test.
        QMenu *menu = chip->buildMenu();
        // popup() returns at once, whereas exec() would block here until the menu closed.
        menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(list);
        QStringList entries;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *entry = list->child(i);
            // Passes over children that are not menu items or have no name.
            if (entry->role() != QAccessible::MenuItem || entry->text(QAccessible::Name).isEmpty())
                continue;
            const QAccessible::State state = entry->state();
            // Writes the state into the text: "Work[x]" is checkable and checked, "All profiles[]"
            // is checkable only, and "Manage profiles…" has no brackets because it is a plain
            // command.
            entries << entry->text(QAccessible::Name) + (state.checkable ? "[" : "") + (state.checked ? "x" : "")
                           + (state.checkable ? "]" : "");
        }
        QCOMPARE(entries, (QStringList{"All profiles[]", "Work[x]", "Manage profiles…"}));
        for (QAction *a : menu->actions()) {
            if (!a->isCheckable())
                continue;
            // Renders the icon in both check states. If the images were equal, the active entry
            // would look no different from the others.
            const QImage off = a->icon().pixmap(18, QIcon::Normal, QIcon::Off).toImage();
            const QImage on = a->icon().pixmap(18, QIcon::Normal, QIcon::On).toImage();
            QVERIFY2(off != on, qPrintable(a->text()));
        }
        menu->close();
        delete menu;
    }

    // The empty page's explanation is wider than its column: it wraps, every line shown.
    void emptyPageShowsItsWholeSubtitle()
    {
        PagesFixture f;
        auto *page = ProfileManagementPage::open(f.host, *f.container, f.folders);
        QLabel *subtitle = nullptr;
        // The label is looked up again on every retry, and the pointer is kept for the checks
        // below.
        QTRY_VERIFY((subtitle = page->findChild<QLabel *>("emptySubtitle")) && subtitle->isVisible());
        // Two line spacings are the least height that shows the text has wrapped.
        QTRY_VERIFY(subtitle->height() >= 2 * subtitle->fontMetrics().lineSpacing());
        QCOMPARE(clippedLabels(page), QStringList());
        QVERIFY(subtitle->width() <= 420);
    }

    void managementPageRowsAndFolderChips()
    {
        PagesFixture f;
        auto *page = ProfileManagementPage::open(f.host, *f.container, f.folders);
        QCOMPARE(visibleTexts(page, "emptyTitle"), QStringList{"No profiles configured"});
        // Only f1 and f2 will exist in the vault; the two other ids stand for deleted folders. The
        // summary still counts all four, because it goes by the stored ids.
        f.add("Work", {"f1", "gone1", "f2", "gone2"}, true, true);
        f.add("Gone", {"gone1"}, false, false);
        QTRY_COMPARE(visibleTexts(page, "profileSummary"),
                     (QStringList{"4 folders · includes no-folder · includes organizations", "1 folder"}));
        // The vault is not loaded: no chips.
        QVERIFY(page->findChildren<QLabel *>("folderChip").isEmpty());
        f.folders->list = QList<ProfileFolder>{{"f1", "Mail"}, {"f2", "Bank"}};
        Q_EMIT f.folders->changed();
        // Chips follow the order of the profile's ids. Work has four ids of which two are found,
        // so it shows two names and "+2". Gone has no folder that is found and shows neither names
        // nor a count.
        QTRY_COMPARE(visibleTexts(page, "folderChip"), (QStringList{"Mail", "Bank"}));
        QCOMPARE(visibleTexts(page, "missingFoldersChip"), QStringList{"+2"});

        // Index 0 is Work, the first profile added. The call only opens the question; nothing is
        // deleted before the confirm button is clicked.
        page->confirmDelete(f.profiles()[0]);
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = page->findChild<QDialog *>("deleteProfileDialog")) && ask->isVisible());
        QCOMPARE(ask->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("The profile \"Work\" will be removed. Items will not be affected."));
        ask->findChild<QPushButton *>("confirm")->click();
        // The store loses the profile first and the page is then given time to drop the row.
        QTRY_COMPARE(f.profiles().size(), 1);
        QTRY_COMPARE(visibleTexts(page, "profileName").size(), 1);
    }

    void editorStartsWithTheDefaultsAndRefusesABlankName()
    {
        PagesFixture f;
        f.folders->list = QList<ProfileFolder>{{"f1", "Mail"}};
        auto *editor = ProfileEditorPage::open(f.host, *f.container, std::nullopt, f.folders);
        QCOMPARE(editor->iconCodePoint(), qint64(0xE6F4));
        QCOMPARE(editor->colorValue(), qint64(0xFF2196F3));
        QVERIFY(editor->selectedFolderIds().isEmpty());
        QVERIFY(!editor->findChild<QCheckBox *>("includeNoFolder")->isChecked());
        QVERIFY(editor->findChild<QCheckBox *>("includeOrgs")->isChecked());
        // A name of spaces alone counts as blank. Saving must then show the message, store nothing
        // and leave the editor open for the second attempt.
        editor->findChild<QLineEdit *>("nameField")->setText("   ");
        editor->save();
        QCOMPARE(f.root.findChild<SnackBar *>()->text(), QStringLiteral("Name is required."));
        QVERIFY(f.profiles().isEmpty());

        // Becomes null when the editor is deleted, which is how the test sees that the save has
        // finished. The store is read right after that without further waiting.
        QPointer<ProfileEditorPage> alive(editor);
        editor->findChild<QLineEdit *>("nameField")->setText("  Family  ");
        editor->setIconCodePoint(0xF046);
        // The stub offers one folder, so the first check box found is the one for f1.
        editor->findChild<QCheckBox *>("folderCheck")->setChecked(true);
        editor->save();
        QTRY_VERIFY(!alive);
        const VaultProfile saved = f.profiles().first();
        QCOMPARE(saved.name, QStringLiteral("Family"));
        QCOMPARE(saved.iconCodePoint, qint64(0xF046));
        QCOMPARE(saved.folderIds, QStringList{"f1"});
        QVERIFY(!f.container->read(activeVaultProfileProvider)); // not made active
    }

    void editorKeepsWhatItDoesNotShow()
    {
        PagesFixture f;
        VaultProfile odd = f.add("Odd", {"deleted-folder"});
        odd.iconCodePoint = 0x1234; // outside the table
        awaitTask(f.notifier().updateProfile(odd));
        auto *editor = ProfileEditorPage::open(f.host, *f.container, odd, f.folders); // vault not loaded
        QCOMPARE(visibleTexts(editor, "foldersEmpty"), QStringList{"No folders in the vault. Create a folder first."});
        // A glyph outside the table matches no chip. None may be checked in its place, as that
        // would suggest a choice the user never made.
        for (QToolButton *chip : editor->findChildren<QToolButton *>("iconChip"))
            QVERIFY(!chip->isChecked());
        editor->save();
        QTRY_COMPARE(f.profiles().first().name, QStringLiteral("Odd"));
        // Saving an untouched editor must write back the unknown glyph and the folder id it cannot
        // show, or opening and saving a profile would lose data.
        QCOMPARE(f.profiles().first().iconCodePoint, qint64(0x1234));
        QCOMPARE(f.profiles().first().folderIds, QStringList{"deleted-folder"});
    }
};

OLVARIN_TEST(TestProfilePages)
#include "tst_profile_pages.moc"
