#include "app/features/local_vault/local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "features/local_vault/presentation/local_item_editor.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/folder_picker_field.h"
#include "features/vault/presentation/edit/vault_edit_page.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("correct horse");

struct ShownPage
{
    explicit ShownPage(LocalTestEnv &env) : scope(&root, QStringLiteral("en"), {QStringLiteral("en")})
    {
        page = localVaultPage(*env.container, &root);
        root.resize(1000, 700);
        page->resize(1000, 700);
        root.show();
    }
    QWidget root;
    LocalizationScope scope;
    VaultPage *page;
};

QList<VaultItem> itemsNamed(LocalTestEnv &env, const QString &name)
{
    QList<VaultItem> out;
    for (const VaultItem &i : env.loaded().items) {
        if (i.name == name)
            out.append(i);
    }
    return out;
}

} // namespace

class TestLocalItemEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void editFromTheDetailSavesLocally();
    void newItemWithALocalFolder();

private:
    std::unique_ptr<LocalTestEnv> m_env;
};

void TestLocalItemEditor::initTestCase()
{
    m_env = std::make_unique<LocalTestEnv>();
    m_env->chooseLocalMode();
    awaitTask(m_env->auth().createVault(kPassword));
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(m_env->vaultState()));
}

void TestLocalItemEditor::editFromTheDetailSavesLocally()
{
    LocalTestEnv &env = *m_env;
    VaultItem key = standaloneTestItem(QStringLiteral("deploy"), CipherType::SshKey);
    key.sshKey = SshKeyDetails{
        QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nAAA\n-----END OPENSSH PRIVATE KEY-----\n"),
        QStringLiteral("ssh-ed25519 AAAA"), QStringLiteral("SHA256:abc")};
    key.favorite = true;
    ShownPage shown(env); // the page hears of the save: it shows the item saved
    awaitTask(env.store().store(key));
    const VaultItem stored = itemsNamed(env, QStringLiteral("deploy")).first();

    auto *edit = shown.page->findChild<QToolButton *>("edit");
    QVERIFY(edit);
    edit->click();
    auto *editor = shown.page->findChild<VaultEditPage *>();
    QVERIFY(editor);
    // Opened over the whole local vault page, not over the detail pane.
    QCOMPARE(editor->parentWidget(), shown.page);
    QCOMPARE(editor->findChild<QLabel *>("title")->text(), QStringLiteral("Edit"));
    QPointer<VaultEditPage> alive(editor);
    editor->findChild<EditField *>("name")->setText(" deploy key ");
    editor->findChild<QPushButton *>("save")->click();
    QTRY_VERIFY(!alive);

    QVERIFY(itemsNamed(env, QStringLiteral("deploy")).isEmpty());
    const QList<VaultItem> renamed = itemsNamed(env, QStringLiteral("deploy key"));
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().id, stored.id);
    QCOMPARE(renamed.first().sshKey, stored.sshKey);
    QVERIFY(renamed.first().favorite);
    // And in the database: a fresh read gives the same key.
    env.vault().lock();
    awaitTask(env.auth().login(kPassword));
    QCOMPARE(itemsNamed(env, QStringLiteral("deploy key")).first().sshKey, stored.sshKey);
}

void TestLocalItemEditor::newItemWithALocalFolder()
{
    LocalTestEnv &env = *m_env;
    awaitTask(env.store().createFolder(QStringLiteral("Banking")));
    ShownPage shown(env);
    const int before = env.loaded().totalCount;
    openLocalItemEditor(shown.page, *env.container,
                        VaultEditPage::blankItem(CipherType::Identity, std::nullopt, QDateTime::currentDateTime()));
    auto *editor = shown.page->findChild<VaultEditPage *>();
    QVERIFY(editor);
    QCOMPARE(editor->findChild<QLabel *>("title")->text(), QStringLiteral("New item"));
    editor->findChild<EditField *>("name")->setText("Passport");
    editor->findChild<EditField *>("firstName")->setText("Ann");

    // The folder field offers the local vault's folders and creates new ones there.
    auto *field = editor->findChild<FolderPickerField *>();
    QDialog *choose = field->pick();
    QCOMPARE(choose->findChildren<QPushButton *>("folderRow").size(), 1);
    choose->findChild<QPushButton *>("newFolder")->click();
    QDialog *create = nullptr;
    QTRY_VERIFY([&] {
        for (QDialog *d : field->findChildren<QDialog *>("newFolderDialog"))
            create = d->isVisible() ? d : create;
        return create != nullptr;
    }());
    create->findChild<QLineEdit *>("folderName")->setText(" Travel/Documents ");
    create->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTRY_COMPARE(field->text(), QStringLiteral("Documents"));
    QCOMPARE(env.loaded().folders.size(), 2);
    const QString folderId = env.loaded().folders.last().id;
    QCOMPARE(env.loaded().folders.last().name, QStringLiteral("Travel/Documents"));

    QPointer<VaultEditPage> alive(editor);
    editor->findChild<QPushButton *>("save")->click();
    QTRY_VERIFY(!alive);
    QCOMPARE(env.loaded().totalCount, before + 1);
    const VaultItem saved = itemsNamed(env, QStringLiteral("Passport")).first();
    QVERIFY(!saved.id.isEmpty());
    QCOMPARE(saved.folderId, std::optional(folderId));
    QCOMPARE(saved.identity->firstName, std::optional<QString>("Ann"));
    QCOMPARE(shown.page->browsing().selection().selectedItemId, std::optional(saved.id));
}

OLVARIN_TEST(TestLocalItemEditor)
#include "tst_local_item_editor.moc"
