/*
 * Opens the server vault page inside a test fixture and checks how its new-item editor behaves.
 * Both tests put the page into the fixture's root window, ask for a new item, and look the editor
 * up as a child of the page. One goes through the type dialog for each kind of item; the other
 * emits the page's signal directly and moves a fake clock to see when the vault locks.
 */
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/presentation/sidebar/vault_sidebar.h"
#include "support/await_task.h"
#include "app/features/vault/presentation/vault_page_fixture.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestVaultPageNewItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newItemOpensTheEditorOverThePage_data();
    void newItemOpensTheEditorOverThePage();
    void pressesOnTheEditorDoNotRestartIdleLock();
};

void TestVaultPageNewItem::newItemOpensTheEditorOverThePage_data()
{
    // The number does double duty: it picks the dialog button by object name (2 clicks "choice2")
    // and must equal the integer value of the built item's type.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("group"); // the field group the editor shows
    QTest::newRow("login") << 0 << "loginFields";
    QTest::newRow("secure note") << 1 << "";
    QTest::newRow("card") << 2 << "cardFields";
    QTest::newRow("identity") << 3 << "identityFields";
    QTest::newRow("ssh key") << 4 << "sshKeyFields";
}

void TestVaultPageNewItem::newItemOpensTheEditorOverThePage()
{
    QFETCH(int, choice);
    QFETCH(QString, group);
    VaultPageFixture f;
    f.store->v.status = VaultPageView::Status::Loaded;
    // Zeta comes first both here and in the profile's folder ids, so taking the first entry
    // unsorted would give "z" and fail the folder check below.
    f.store->v.contents.folders = {VaultFolder{"z", "Zeta"}, VaultFolder{"a", "Alpha"}};
    f.store->v.activeProfileFolderIds = QStringList{"z", "a"};
    auto *page = serverVaultPage(*f.container, f.root.get());
    auto *layout = new QVBoxLayout(f.root.get());
    layout->addWidget(page);
    f.root->resize(1000, 700);
    f.root->show();
    f.store->publish();

    page->sidebar()->showNewItemDialog();
    QDialog *dialog = nullptr;
    // Hidden dialogs may be among the page's children, so only a visible one is taken.
    for (QDialog *d : page->findChildren<QDialog *>())
        dialog = d->isVisible() ? d : dialog;
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>(QStringLiteral("choice%1").arg(choice))->click();

    auto *editor = page->findChild<VaultEditPage *>();
    QVERIFY(editor);
    QCOMPARE(editor->parentWidget(), page);
    QTRY_VERIFY(editor->isVisible());
    QCOMPARE(editor->geometry(), page->rect());
    QCOMPARE(editor->findChild<QLabel *>("title")->text(), QStringLiteral("New item"));
    const VaultItem item = editor->buildItem();
    QVERIFY(item.id.isEmpty());
    QCOMPARE(int(item.type), choice);
    QCOMPARE(item.folderId, std::optional<QString>("a")); // the profile's first folder by name
    QCOMPARE(item.revisionDate, QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
    // The group named by the row must exist and the other groups must not; a row that names none
    // of the four requires all of them to be absent.
    for (const char *name : {"loginFields", "cardFields", "identityFields", "sshKeyFields"})
        QCOMPARE(bool(editor->findChild<QWidget *>(name)), group == name);

    // The page going away takes the editor with it.
    QPointer<VaultEditPage> alive(editor);
    // Deleting the page also removes it from the root's layout and children, so the fixture does
    // not delete it again.
    delete page;
    QVERIFY(!alive);
}

void TestVaultPageNewItem::pressesOnTheEditorDoNotRestartIdleLock()
{
    VaultPageFixture f;
    f.unlock(5);
    auto *page = serverVaultPage(*f.container, f.root.get());
    auto *layout = new QVBoxLayout(f.root.get());
    layout->addWidget(page);
    f.root->resize(1000, 700);
    f.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.root.get()));
    Q_EMIT page->newItemRequested(CipherType::Login, std::nullopt);
    // The lookup runs once and only the visibility is retried, so the editor has to be created
    // while the signal is being emitted.
    auto *editor = page->findChild<VaultEditPage *>();
    QTRY_VERIFY(editor && editor->isVisible());
    QTest::qWait(10);
    f.signIn.clock->advance(std::chrono::minutes(4));
    QWidget *name = editor->findChild<EditField *>("name")->lineEdit();
    QTest::mousePress(name, Qt::LeftButton);
    QTest::mouseRelease(name, Qt::LeftButton);
    QTest::qWait(10);
    // The clock now stands at 4 + 2 = 6 minutes since the unlock. Had the press at minute 4
    // counted as activity, only 2 idle minutes would have passed and the vault would still be
    // open.
    f.signIn.clock->advance(std::chrono::minutes(2));
    QCOMPARE(f.lockState(), LockState::Locked);
}

OLVARIN_TEST(TestVaultPageNewItem)
#include "tst_vault_page_new_item.moc"
