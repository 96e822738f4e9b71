#include "edit_page_fixture.h"

#include "features/vault/presentation/edit/folder_picker_field.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QList<VaultFolder> folders(const QStringList &names)
{
    QList<VaultFolder> out;
    for (int i = 0; i < names.size(); ++i)
        out.append(VaultFolder{QStringLiteral("id%1").arg(i), names[i]});
    return out;
}

// "depth:name" per row, with "*" after rows that can be chosen.
QStringList folderRowsOf(QDialog *dialog)
{
    QStringList out;
    for (QPushButton *row : dialog->findChildren<QPushButton *>("folderRow"))
        out.append(QStringLiteral("%1:%2%3")
                       .arg(row->property("depth").toInt())
                       .arg(row->text(), row->isEnabled() ? "*" : ""));
    return out;
}

} // namespace

class TestFolderPickerField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tree_data();
    void tree();
    void label_data();
    void label();
    void choosing();
    void creating();
    void creatingFailsWithoutLoadedVault();
};

void TestFolderPickerField::tree_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("nested") << QStringList{"Work", "Work/Clients", "Home"}
                            << QStringList{"0:Home*", "0:Work*", "1:Clients*"};
    QTest::newRow("path without folders") << QStringList{"A/B/C"} << QStringList{"0:A", "1:B", "2:C*"};
    QTest::newRow("empty names skipped") << QStringList{"/", "   ", " / ", "Mail"} << QStringList{"0:Mail*"};
    QTest::newRow("blanks around segments") << QStringList{" X / Y ", "X/Y"} << QStringList{"0:X", "1:Y*"};
    QTest::newRow("capitals first") << QStringList{"b", "B", "a"} << QStringList{"0:B*", "0:a*", "0:b*"};
    QTest::newRow("no folders") << QStringList{} << QStringList{};
}

void TestFolderPickerField::tree()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, rows);
    EditPageFixture f;
    FolderPickerField field(f.root.get());
    field.setLocalizations(*LocalizationScope::find(f.root.get())->localizations());
    field.setFolders(folders(names));
    QDialog *dialog = field.pick();
    QCOMPARE(folderRowsOf(dialog), rows);
    QVERIFY(dialog->findChild<QPushButton *>("noFolderRow")->isChecked());
    QVERIFY(dialog->findChild<QPushButton *>("newFolder"));
    if (names == QStringList{"Work", "Work/Clients", "Home"}) {
        const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>("folderRow");
        QVERIFY(buttons[1]->property("hasChildren").toBool());
        QVERIFY(!buttons[2]->property("hasChildren").toBool());
    }
    dialog->reject();
}

void TestFolderPickerField::label_data()
{
    QTest::addColumn<QString>("selected"); // empty: none
    QTest::addColumn<QString>("label");
    QTest::newRow("nested folder") << "id1"
                                   << "Clients";
    QTest::newRow("top folder") << "id0"
                                << "Work";
    QTest::newRow("none") << ""
                          << "No folder";
    QTest::newRow("unknown id") << "gone"
                                << "No folder";
}

void TestFolderPickerField::label()
{
    QFETCH(QString, selected);
    QFETCH(QString, label);
    const QList<VaultFolder> list = folders({"Work", "Work/ Clients ", "Home"});
    QCOMPARE(FolderPickerField::selectedLabel(list, selected.isEmpty() ? std::nullopt : std::optional(selected),
                                              QStringLiteral("No folder")),
             label);
}

void TestFolderPickerField::choosing()
{
    EditPageFixture f(folders({"Work", "Work/Clients", "Home"}));
    QList<VaultItem> saved;
    VaultItem item = VaultEditPage::blankItem(CipherType::SecureNote, QStringLiteral("id0"));
    item.name = QStringLiteral("note");
    FakeVaultStore::StoreHook action = [&saved](VaultItem i) -> QCoro::Task<> {
        saved.append(i);
        co_return;
    };
    VaultEditPage *page = f.open(item, action);
    auto *field = page->findChild<FolderPickerField *>();
    QCOMPARE(field->text(), QStringLiteral("Work"));
    QTest::mouseClick(field, Qt::LeftButton);
    QDialog *dialog = visibleDialog(field, "folderDialog");
    QVERIFY(dialog);
    const QList<QPushButton *> rows = dialog->findChildren<QPushButton *>("folderRow");
    QVERIFY(rows[1]->isChecked());
    rows[2]->click();
    QTRY_COMPARE(field->text(), QStringLiteral("Clients"));
    QVERIFY(!visibleDialog(field, "folderDialog"));

    field->pick()->findChild<QPushButton *>("noFolderRow")->click();
    QTRY_COMPARE(field->text(), QStringLiteral("No folder"));
    QVERIFY(field->findChild<QLabel *>("value")->font().italic());
    awaitTask(page->save());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().folderId, std::nullopt);

    // Cancelling changes nothing.
    item.folderId = QStringLiteral("id1");
    page = f.open(item, action);
    field = page->findChild<FolderPickerField *>();
    field->pick()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    awaitTask(page->save());
    QCOMPARE(saved.last().folderId, std::optional<QString>("id1"));
}

void TestFolderPickerField::creating()
{
    EditPageFixture f(folders({"Work"}));
    VaultEditPage *page = f.open(VaultEditPage::blankItem(CipherType::Login));
    auto *field = page->findChild<FolderPickerField *>();
    field->pick()->findChild<QPushButton *>("newFolder")->click();
    QVERIFY(!visibleDialog(field, "folderDialog"));
    QDialog *create = nullptr;
    QTRY_VERIFY((create = visibleDialog(field, "newFolderDialog")));
    auto *name = create->findChild<QLineEdit *>("folderName");
    QCOMPARE(name->placeholderText(), QStringLiteral("E.g. Work/Clients"));
    // A blank name does nothing.
    name->setText("   ");
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(create->isVisible());
    QVERIFY(f.repo->createdFolders.isEmpty());

    name->setText("  Work/Clients  ");
    create->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!visibleDialog(field, "newFolderDialog"));
    QCOMPARE(f.repo->createdFolders, QStringList{"Work/Clients"});
    // The new folder is in the vault state and is the field's choice.
    QCOMPARE(field->text(), QStringLiteral("Clients"));
    QCOMPARE(page->buildItem().folderId, std::optional<QString>("folder-1"));

    // A failed creation keeps the dialog open with the typed name.
    f.repo->failWith = QStringLiteral("HTTP 500: down");
    field->showCreateDialog();
    create = visibleDialog(field, "newFolderDialog");
    create->findChild<QLineEdit *>("folderName")->setText("Home");
    create->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTest::qWait(20);
    QVERIFY(create->isVisible());
    QCOMPARE(create->findChild<QLineEdit *>("folderName")->text(), QStringLiteral("Home"));
    QCOMPARE(page->buildItem().folderId, std::optional<QString>("folder-1"));
}

void TestFolderPickerField::creatingFailsWithoutLoadedVault()
{
    EditPageFixture f(std::nullopt);
    VaultItem item = VaultEditPage::blankItem(CipherType::Login, QStringLiteral("kept"));
    VaultEditPage *page = f.open(item);
    auto *field = page->findChild<FolderPickerField *>();
    // Not loaded: no folders, an unknown folder shows as none but stays chosen.
    QCOMPARE(field->text(), QStringLiteral("No folder"));
    QCOMPARE(page->buildItem().folderId, std::optional<QString>("kept"));
    QDialog *create = field->showCreateDialog();
    create->findChild<QLineEdit *>("folderName")->setText("New");
    create->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTest::qWait(20);
    QVERIFY(create->isVisible());
    QVERIFY(f.repo->createdFolders.isEmpty());
}

OLVARIN_TEST(TestFolderPickerField)
#include "tst_folder_picker_field.moc"
