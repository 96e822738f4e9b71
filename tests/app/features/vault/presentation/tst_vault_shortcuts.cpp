#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "core/widgets/localization_scope.h"
#include "features/vault/presentation/list/list_panel.h"
#include "features/vault/presentation/shortcuts_help_dialog.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/vault_shortcuts.h"
#include "vault_page_fixture.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using F = FakeVaultStore;

class TestVaultShortcuts : public QObject
{
    Q_OBJECT

    std::unique_ptr<VaultPageFixture> f;
    VaultPage *page = nullptr;

    // The page in a wide window with the focus in its item list.
    QWidget *focusedPage()
    {
        page = serverVaultPage(*f->container, f->root.get());
        auto *layout = new QVBoxLayout(f->root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        f->root->resize(1000, 700);
        f->root->show();
        f->root->activateWindow();
        if (!QTest::qWaitForWindowActive(f->root.get()))
            return nullptr;
        f->store->load({F::shell("1", "alpha"), F::shell("2", "beta"), F::shell("3", "gamma")});
        QListView *list = page->listPanel()->listView();
        list->setFocus();
        return list->hasFocus() ? list : nullptr;
    }
    QDialog *openDialog() const
    {
        QDialog *found = nullptr;
        for (QDialog *d : page->findChildren<QDialog *>())
            found = d->isVisible() ? d : found;
        return found;
    }
    static QStringList choiceTexts(QDialog *dialog)
    {
        QStringList out;
        for (int i = 0; auto *b = dialog->findChild<QPushButton *>(QStringLiteral("choice%1").arg(i)); ++i)
            out << b->text();
        return out;
    }
    int syncCalls() const { return int(f->store->calls.count(QStringLiteral("sync"))); }

private Q_SLOTS:
    void init() { f = std::make_unique<VaultPageFixture>(); }
    void cleanup()
    {
        f.reset();
        page = nullptr;
    }

    // Exactly the modifiers named: a further one means no match.
    void keysAct_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << "sync";
        QTest::newRow("Meta+R") << int(Qt::Key_R) << int(Qt::MetaModifier) << "sync";
        QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier) << "lock";
        QTest::newRow("Meta+L") << int(Qt::Key_L) << int(Qt::MetaModifier) << "lock";
        QTest::newRow("Ctrl+Alt+L") << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier) << "";
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << "newItemDialog";
        QTest::newRow("Meta+N") << int(Qt::Key_N) << int(Qt::MetaModifier) << "newItemDialog";
        QTest::newRow("Shift+?") << int(Qt::Key_Question) << int(Qt::ShiftModifier) << "shortcutsHelpDialog";
        QTest::newRow("Shift+/") << int(Qt::Key_Slash) << int(Qt::ShiftModifier) << "shortcutsHelpDialog";
    }
    void keysAct()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, effect);
        f->unlock(0);
        QWidget *focus = focusedPage();
        QVERIFY(focus);
        f->store->calls.clear();
        QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(syncCalls(), effect == "sync" ? 1 : 0);
        QCOMPARE(f->lockState(), effect == "lock" ? LockState::Locked : LockState::Unlocked);
        QDialog *dialog = openDialog();
        QCOMPARE(dialog ? dialog->objectName() : QString(), effect.endsWith("Dialog") ? effect : QString());
    }

    void escapeOutsideLoadedVaultChangesNothing()
    {
        QWidget *focus = focusedPage();
        QVERIFY(focus);
        page->browsing().selectItem("2");
        f->store->v.status = VaultPageView::Status::Loading;
        f->store->publish();
        QTest::keyClick(page, Qt::Key_Escape);
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("2"));
    }

    void newItemPickerOffersFourTypes()
    {
        f->store->v.contents.folders = {VaultFolder{"a", "Alpha"}};
        f->store->v.activeProfileFolderIds = QStringList{"a"};
        QWidget *focus = focusedPage();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Select type"));
        // One item is made: each type by its singular name, not the sidebar's category.
        QCOMPARE(choiceTexts(dialog), (QStringList{"Login", "Secure note", "Card", "Identity"}));
        // Dismissed: nothing opens.
        dialog->reject();
        QTRY_VERIFY(!openDialog());
        QVERIFY(!page->findChild<VaultEditPage *>());

        QTest::keyClick(focus, Qt::Key_N, Qt::MetaModifier);
        openDialog()->findChild<QPushButton *>("choice2")->click();
        auto *editor = page->findChild<VaultEditPage *>();
        QVERIFY(editor);
        const VaultItem item = editor->buildItem();
        QVERIFY(item.id.isEmpty());
        QCOMPARE(item.type, CipherType::Card);
        QVERIFY(item.card.has_value());
        QCOMPARE(item.folderId, std::nullopt); // unlike the sidebar's picker
    }

    void helpDialogListsTheKeys()
    {
        QWidget *focus = focusedPage();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Question, Qt::ShiftModifier);
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Keyboard shortcuts"));
        QStringList caps;
        for (QLabel *cap : dialog->findChildren<QLabel *>("keyCap"))
            caps << cap->text();
        QCOMPARE(caps, (QStringList{"Ctrl+F", "Ctrl+N", "Ctrl+R", "Ctrl+L", "Esc", "Ctrl+Shift+L", "Ctrl+Shift+O",
                                    "Shift+?"}));
        QStringList descriptions;
        for (QLabel *d : dialog->findChildren<QLabel *>("shortcutDescription"))
            descriptions << d->text();
        QCOMPARE(descriptions,
                 (QStringList{"Focus search bar", "New item", "Sync vault", "Lock vault", "Clear selection / deselect",
                              "Quick fill the selected item", "Open the selected item's URL", "Show shortcuts"}));
        QCOMPARE(dialog->findChild<QWidget *>("shortcutRows")->width(), 360);
        // The dialog only shows: its one button closes it, and says so.
        auto *close = dialog->findChild<QPushButton *>("close");
        QCOMPARE(close->text(), QStringLiteral("Close"));
        close->click();
        QTRY_VERIFY(!openDialog());
    }

    // The keys of the current row, in German key names, the way the row's keys are bound.
    void helpDialogNamesRowKeysInTheLanguage()
    {
        QWidget root;
        new LocalizationScope(&root, QStringLiteral("de"));
        root.resize(600, 400);
        root.show();
        QDialog *dialog = showShortcutsHelpDialog(&root);
        QVERIFY(dialog);
        QStringList rows;
        const QList<QLabel *> caps = dialog->findChildren<QLabel *>("keyCap");
        const QList<QLabel *> descriptions = dialog->findChildren<QLabel *>("shortcutDescription");
        QCOMPARE(caps.size(), descriptions.size());
        for (qsizetype i = 0; i < caps.size(); ++i)
            rows << caps.at(i)->text() + " = " + descriptions.at(i)->text();
        const QByteArray all = rows.join(QLatin1Char('\n')).toUtf8();
        QVERIFY2(rows.contains("Strg+Umschalt+L = Ausgewählten Eintrag schnell ausfüllen"), all.constData());
        QVERIFY2(rows.contains("Strg+Umschalt+O = URL des ausgewählten Eintrags öffnen"), all.constData());
        // Every row shows whole in the dialog's width.
        for (QLabel *label : caps + descriptions)
            QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
    }

    // The keys belong to the vault screen alone: a dialog or a page over it keeps them.
    void keysDoNotActOverDialogsAndPages()
    {
        f->unlock(0);
        QWidget *focus = focusedPage();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Question, Qt::ShiftModifier);
        QDialog *help = openDialog();
        QVERIFY(help);
        QTRY_VERIFY(help->isActiveWindow());
        page->browsing().selectItem("1");
        f->store->calls.clear();
        QWidget *inDialog = QApplication::focusWidget();
        QVERIFY(inDialog && help->isAncestorOf(inDialog));
        QTest::keyClick(inDialog, Qt::Key_Question, Qt::ShiftModifier);
        QTest::keyClick(inDialog, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(inDialog, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(inDialog, Qt::Key_L, Qt::ControlModifier);
        int dialogs = 0;
        for (QDialog *d : page->findChildren<QDialog *>())
            dialogs += d->isVisible();
        QCOMPARE(dialogs, 1);
        QCOMPARE(syncCalls(), 0);
        QCOMPARE(f->lockState(), LockState::Unlocked);
        help->reject();
        QTRY_VERIFY(!openDialog());

        // The item editor opened over the page.
        Q_EMIT page->newItemRequested(CipherType::Login, std::nullopt);
        auto *editor = page->findChild<VaultEditPage *>();
        QTRY_VERIFY(editor && editor->isVisible());
        QWidget *field = editor->findChild<EditField *>("name")->lineEdit();
        f->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f->root.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(syncCalls(), 0);
        QCOMPARE(page->browsing().selection().selectedItemId, std::optional<QString>("1"));
    }
};

OLVARIN_TEST(TestVaultShortcuts)
#include "tst_vault_shortcuts.moc"
