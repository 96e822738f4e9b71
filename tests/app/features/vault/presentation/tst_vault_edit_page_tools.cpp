#include "edit_page_fixture.h"

#include "core/widgets/password_generator_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/ssh_key/data/ssh_key_generator.h"
#include "features/ssh_key/domain/ssh_key_models.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/uri_template_dialog.h"
#include "support/child_named.h"
#include "support/held_worker_runner.h"
#include "test_main/olvarin_test.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

VaultItem twoAddressLogin()
{
    VaultItem item = VaultEditPage::blankItem(CipherType::Login);
    item.id = QStringLiteral("item-1");
    item.name = QStringLiteral("Mail");
    item.login->password = QStringLiteral("old");
    item.login->uris = {QStringLiteral("https://one.example"), QStringLiteral("https://two.example")};
    return item;
}

VaultItem sshItem(const QString &name)
{
    VaultItem item = VaultEditPage::blankItem(CipherType::SshKey);
    item.id = QStringLiteral("key-1");
    item.name = name;
    item.sshKey->publicKey = QStringLiteral("ssh-ed25519 OLD");
    item.sshKey->privateKey = QStringLiteral("OLD PRIVATE\n");
    item.sshKey->keyFingerprint = QStringLiteral("SHA256:old");
    return item;
}

template<typename T = QAbstractButton>
T *button(QWidget *parent, const char *name)
{
    return childNamed<T>(parent, QString::fromLatin1(name));
}

} // namespace

class TestVaultEditPageTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generatedPasswordReplacesTheFieldVisibly()
    {
        EditPageFixture f;
        VaultEditPage *page = f.open(twoAddressLogin());
        EditField *password = editFieldNamed(page, "password");
        QVERIFY(password->isMasked());
        auto *generate = button<QToolButton>(page, "generatePassword");
        QCOMPARE(generate->toolTip(), QStringLiteral("Generate password"));
        QCOMPARE(generate->accessibleName(), QStringLiteral("Generate password"));

        generate->click();
        auto *dialog = qobject_cast<PasswordGeneratorDialog *>(visibleDialog(page, "passwordGeneratorDialog"));
        QVERIFY(dialog);
        const QString generated = dialog->password();
        button(dialog, "use")->click();
        QCOMPARE(password->text(), generated);
        QVERIFY(!password->isMasked());
        QVERIFY(!visibleDialog(page, "passwordGeneratorDialog"));

        // Cancelled: the field keeps what it had.
        generate->click();
        dialog = qobject_cast<PasswordGeneratorDialog *>(visibleDialog(page, "passwordGeneratorDialog"));
        button(dialog, "cancel")->click();
        QCOMPARE(password->text(), generated);
    }

    // Like every other copied secret, the generated password leaves the clipboard after 30 s.
    void copiedPasswordIsClearedLater()
    {
        EditPageFixture f;
        VaultEditPage *page = f.open(twoAddressLogin());
        button(page, "generatePassword")->click();
        auto *dialog = qobject_cast<PasswordGeneratorDialog *>(visibleDialog(page, "passwordGeneratorDialog"));
        button(dialog, "copy")->click();
        auto &clipboard = static_cast<FakeClipboard &>(f.container->read(clipboardProvider));
        QCOMPARE(clipboard.text(), dialog->password());
        QCOMPARE(clipboard.lastContent(), Clipboard::Content::Secret);
        f.clock->advance(29s);
        QCOMPARE(clipboard.text(), dialog->password());
        f.clock->advance(1s);
        QVERIFY(clipboard.text().isEmpty());
    }

    void templateReplacesItsOwnRow()
    {
        EditPageFixture f;
        VaultEditPage *page = f.open(twoAddressLogin());
        const QList<EditField *> rows = page->findChildren<EditField *>(QStringLiteral("uri"));
        QCOMPARE(rows.size(), 2);
        auto *second = button<QToolButton>(rows[1], "uriTemplate");
        QCOMPARE(second->toolTip(), QStringLiteral("URL from template"));
        QCOMPARE(second->accessibleName(), QStringLiteral("URL from template"));

        second->click();
        auto *dialog = qobject_cast<UriTemplateDialog *>(visibleDialog(page, "uriTemplateDialog"));
        QVERIFY(dialog);
        button(dialog, "template_ssh")->click();
        QTest::keyClicks(dialog->findChild<EditField *>(QStringLiteral("input_0"))->lineEdit(), "srv");
        button(dialog, "ok")->click();
        QTRY_COMPARE(rows[1]->text(), QStringLiteral("ssh://srv"));
        QCOMPARE(rows[0]->text(), QStringLiteral("https://one.example"));

        // Cancelled: the row stays as it was.
        button(rows[0], "uriTemplate")->click();
        dialog = qobject_cast<UriTemplateDialog *>(visibleDialog(page, "uriTemplateDialog"));
        button(dialog, "cancel")->click();
        QCoreApplication::processEvents();
        QCOMPARE(rows[0]->text(), QStringLiteral("https://one.example"));

        // A row added later has its template button too.
        button(page, "addUri")->click();
        EditField *third = page->findChildren<EditField *>(QStringLiteral("uri")).last();
        QCOMPARE(button<QToolButton>(third, "uriTemplate")->accessibleName(), QStringLiteral("URL from template"));
    }

    void helpButtonShowsTheFormats()
    {
        EditPageFixture f;
        VaultEditPage *page = f.open(twoAddressLogin());
        auto *help = button<QToolButton>(page, "uriHelp");
        QCOMPARE(help->toolTip(), QStringLiteral("Supported URL formats"));
        help->click();
        QVERIFY(visibleDialog(page, "uriHelpDialog"));
    }

    void generatedKeyReplacesTheThreeFields()
    {
        // The key waits until the test lets it come: a generation that ends before the click
        // returns would hide the busy state.
        auto runner = std::make_shared<HeldWorkerRunner>();
        EditPageFixture f(QList<VaultFolder>{}, {sshKeyGeneratorProvider.overrideWith([runner](Ref &) {
                              return std::make_shared<SshKeyGenerator>(*runner);
                          })});
        VaultEditPage *page = f.open(sshItem(QStringLiteral("  deploy  ")));
        auto *generate = button<QPushButton>(page, "generateSshKey");
        QCOMPARE(generate->text(), QStringLiteral("Generate SSH key"));
        generate->click();
        QDialog *types = visibleDialog(page, "sshKeyTypeDialog");
        QVERIFY(types);
        QCOMPARE(button(types, "choice2")->text(), QStringLiteral("ECDSA (P-256)"));
        button(types, "choice1")->click();
        QVERIFY(page->isSaving());
        QVERIFY(generate->isEnabled());
        QCOMPARE(runner->heldCount(), 1);
        runner->runAll();
        QTRY_VERIFY(!page->isSaving());
        const QString publicKey = editFieldNamed(page, "publicKey")->text();
        QVERIFY2(publicKey.startsWith(QStringLiteral("ssh-ed25519 AAAA")), qPrintable(publicKey));
        QVERIFY(publicKey.endsWith(QStringLiteral(" deploy")));
        QVERIFY(editFieldNamed(page, "privateKey")
                    ->text()
                    .startsWith(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n")));
        QVERIFY(editFieldNamed(page, "privateKey")->isMasked());
        QVERIFY(editFieldNamed(page, "fingerprint")->text().startsWith(QStringLiteral("SHA256:")));
    }

    void failedKeyGenerationKeepsTheFields()
    {
        EditPageFixture f;
        VaultEditPage *page = f.open(sshItem(QStringLiteral("Caffè")));
        // The refusal may come back before the call returns (a worker that already finished):
        // only the end state counts here; the busy state is checked with a real generation.
        auto generating = page->generateSshKey(SshKeyType::Ed25519);
        QTRY_VERIFY(!page->isSaving());
        QCOMPARE(editFieldNamed(page, "publicKey")->text(), QStringLiteral("ssh-ed25519 OLD"));
        QCOMPARE(editFieldNamed(page, "privateKey")->text(), QStringLiteral("OLD PRIVATE\n"));
        QCOMPARE(editFieldNamed(page, "fingerprint")->text(), QStringLiteral("SHA256:old"));
        auto *bar = f.root->findChild<SnackBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->text(),
                 QStringLiteral(
                     "The key comment may contain only letters without accents, digits and punctuation (ASCII)."));
    }

    // The editor may close while a key is searched for: nothing touches it afterwards.
    void closingDuringGenerationIsSafe()
    {
        EditPageFixture f;
        QPointer<VaultEditPage> page = f.open(sshItem(QStringLiteral("gone")));
        auto generating = page->generateSshKey(SshKeyType::Ecdsa);
        page->dismiss();
        QTRY_VERIFY(!page);
        QTest::qWait(200);
    }
};

OLVARIN_TEST(TestVaultEditPageTools)
#include "tst_vault_edit_page_tools.moc"
