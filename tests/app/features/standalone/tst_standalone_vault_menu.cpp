/*
 * Drives the backup, restore and migrate actions of the vault page through its widgets and reads
 * the outcome from snack bars, the dialog's error label, the vault state and the stored settings.
 * The fixture creates and fills the vault first and then shows the page over the same container,
 * so what the tests do through the environment and what the page does act on one vault. Actions
 * and fields are found by object name. The work finishes asynchronously, so the checks poll while
 * the event loop runs.
 */
#include "migration_test_server.h"
#include "scripted_backup_dialogs.h"
#include "standalone_test_env.h"

#include "core/l10n/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/widgets/snack_bar.h"
#include "features/standalone/data/standalone_backup_service.h"
#include "features/standalone/presentation/standalone_migration_dialog.h"
#include "features/standalone/presentation/standalone_vault_page.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("correct horse");

// The local vault page over a vault holding "alpha" and "beta", with scripted file choices.
struct MenuFixture
{
    // The vault is created and filled before the page is built, so the page opens on a loaded
    // vault. The dialogs are shared with the container through an override, which lets a test
    // change the chosen paths later.
    MenuFixture()
        : dialogs(std::make_shared<ScriptedBackupDialogs>())
        , env({standaloneBackupDialogsProvider.overrideWithValue(dialogs),
               dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>())})
        , scope(&root, QStringLiteral("en"), {QStringLiteral("en")})
    {
        awaitTask(env.auth().createVault(kPassword), 30000);
        awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("alpha"))));
        awaitTask(env.vault().saveItem(standaloneTestItem(QStringLiteral("beta"))));
        page = new StandaloneVaultPage(*env.container, &root);
        root.resize(900, 700);
        page->resize(900, 700);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            qWarning("page window was not exposed");
    }

    // The name must be the object name of an action on the page, because the result of the lookup
    // is used without a check.
    void trigger(const char *action) { page->findChild<QAction *>(QLatin1String(action))->trigger(); }

    // The text of the snack bar once one is shown.
    QString snack()
    {
        // QTest::qWait runs the event loop between looks, so the pending work can go on. After 30
        // seconds a marker text is returned, and the caller's comparison then fails with a
        // readable message. A bar left from an earlier action would be found at once.
        QDeadlineTimer deadline(30000);
        while (!root.findChild<SnackBar *>() && !deadline.hasExpired())
            QTest::qWait(20);
        const SnackBar *bar = root.findChild<SnackBar *>();
        return bar ? bar->text() : QStringLiteral("<no snack bar>");
    }

    // Lists what is loaded at this moment, without locking or signing in again.
    QStringList names()
    {
        QStringList out;
        for (const VaultItem &item : env.loaded().items)
            out << item.name;
        out.sort();
        return out;
    }

    // The order of these members matters: dialogs is passed into env, and scope takes the address
    // of root, so dialogs and root must be constructed before the members that use them.
    std::shared_ptr<ScriptedBackupDialogs> dialogs;
    StandaloneTestEnv env;
    QWidget root;
    LocalizationScope scope;
    StandaloneVaultPage *page = nullptr;
};

void confirmRestore(QWidget &root)
{
    QMessageBox *box = nullptr;
    // The lookup is repeated until the box appears, and the assignment inside the macro keeps the
    // pointer that was found. This works because triggering the restore returns while the box is
    // still open.
    QTRY_VERIFY((box = root.findChild<QMessageBox *>("restoreConfirm")) != nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("Restore vault?"));
    box->findChild<QPushButton *>("restoreConfirmButton")->click();
}

} // namespace

class TestStandaloneVaultMenu : public QObject
{
    Q_OBJECT

private slots:
    void backupThenRestoreLocksTheVault();
    void restoreOfANonVaultShowsTheErrorAndKeepsTheVault_data();
    void restoreOfANonVaultShowsTheErrorAndKeepsTheVault();
    void cancelledChoicesShowNothing();
    void migrationAsksForAServerAndAccount_data();
    void migrationAsksForAServerAndAccount();
    void migrationOutcome_data();
    void migrationOutcome();
};

void TestStandaloneVaultMenu::backupThenRestoreLocksTheVault()
{
    MenuFixture f;
    const QString path = f.env.dir.filePath("olvarin_backup.db");
    f.dialogs->target = path;
    f.trigger("backupAction");
    QCOMPARE(f.snack(), QStringLiteral("Backup saved to ") + path);

    awaitTask(f.env.vault().saveItem(standaloneTestItem(QStringLiteral("gamma"))));
    // Without this, snack() would find the backup message again and return before the restore has
    // finished.
    delete f.root.findChild<SnackBar *>();
    f.dialogs->source = path;
    f.trigger("restoreAction");
    confirmRestore(f.root);
    QCOMPARE(f.snack(), QStringLiteral("Vault restored successfully. Please unlock it."));
    // A restore ends the session: the vault is locked and the sign-in state is idle, so the items
    // can be listed only after the login below.
    QVERIFY(std::holds_alternative<StandaloneVaultLocked>(f.env.vaultState()));
    QVERIFY(std::holds_alternative<StandaloneAuthIdle>(f.env.authState()));

    awaitTask(f.env.auth().login(kPassword), 30000);
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
}

void TestStandaloneVaultMenu::restoreOfANonVaultShowsTheErrorAndKeepsTheVault_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("not a vault\n");
    // The length is given because the text contains NUL bytes, at which the constructor would
    // otherwise stop. It counts 15 characters, three escaped bytes and the literal's own
    // terminator, 19 in all: a valid start of a database with nothing after it.
    QTest::newRow("truncated database") << QByteArray("SQLite format 3\0\x10\0", 19);
}

void TestStandaloneVaultMenu::restoreOfANonVaultShowsTheErrorAndKeepsTheVault()
{
    QFETCH(QByteArray, content);
    MenuFixture f;
    const QString chosen = f.env.dir.filePath("chosen.db");
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    f.dialogs->source = chosen;

    f.trigger("restoreAction");
    confirmRestore(f.root);
    SnackBar *bar = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((bar = f.root.findChild<SnackBar *>()) != nullptr, 30000);
    QCOMPARE(bar->text(), QStringLiteral("Restore failed: Exception: restore_invalid_file"));
    QVERIFY(bar->isError());
    // Looks at the items still in memory. The lock and login that follow repeat the check against
    // the file on disk.
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
    f.env.vault().lock();
    awaitTask(f.env.auth().login(kPassword), 30000);
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
}

void TestStandaloneVaultMenu::cancelledChoicesShowNothing()
{
    MenuFixture f;
    f.trigger("backupAction");
    f.trigger("restoreAction");
    confirmRestore(f.root);
    // An absence cannot be waited for, so the event loop gets 300 ms in which a wrongly shown
    // snack bar could appear. With no target or source set, both actions end as cancelled.
    QTest::qWait(300);
    QVERIFY(!f.root.findChild<SnackBar *>());
    QVERIFY(std::holds_alternative<StandaloneVaultLoaded>(f.env.vaultState()));
}

void TestStandaloneVaultMenu::migrationAsksForAServerAndAccount_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // Each row leaves one field unusable and the others valid, so the message can come only from
    // that field. The e-mail row holds a single space, which has to count as empty.
    QTest::newRow("no server") << "" << "a@example.com" << "pw" << "No server configured. Set up a server first.";
    QTest::newRow("not a URL") << "vault example" << "a@example.com" << "pw" << "Invalid URL";
    QTest::newRow("no e-mail") << "https://vault.example" << " " << "pw" << "Enter your email";
    QTest::newRow("no password") << "https://vault.example" << "a@example.com" << "" << "Enter your password";
}

void TestStandaloneVaultMenu::migrationAsksForAServerAndAccount()
{
    QFETCH(QString, url);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);
    MenuFixture f;
    f.trigger("migrateAction");
    StandaloneMigrationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.root.findChild<StandaloneMigrationDialog *>()) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Migrate to server?"));
    dialog->findChild<QLineEdit *>("serverUrlField")->setText(url);
    dialog->findChild<QLineEdit *>("emailField")->setText(email);
    dialog->findChild<QLineEdit *>("passwordField")->setText(password);
    dialog->findChild<QPushButton *>("migrateButton")->click();

    auto *label = dialog->findChild<QLabel *>("errorText");
    QTRY_COMPARE(label->text(), error);
    QVERIFY(!dialog->isRunning());
    // Rejected input must leave the settings alone: the mode stays standalone and no server
    // address is stored.
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("standalone")));
    QCOMPARE(f.env.setting("server_internal_url"), std::optional<QString>());
}

void TestStandaloneVaultMenu::migrationOutcome_data()
{
    QTest::addColumn<int>("failItem");
    // The number of the upload that the server refuses, counted from 1; 0 lets them all through.
    QTest::newRow("every item uploaded") << 0;
    QTest::newRow("second item refused") << 2;
}

void TestStandaloneVaultMenu::migrationOutcome()
{
    QFETCH(int, failItem);
    // Declared before the fixture, so it is destroyed after it and still exists while the page and
    // its dialog are torn down.
    MigrationTestServer server;
    QVERIFY(server.start());
    server.failItemNumber = failItem;
    MenuFixture f;
    f.trigger("migrateAction");
    // A QPointer becomes null when the dialog is deleted. The success branch waits for exactly
    // that, which a plain pointer could not show.
    QPointer<StandaloneMigrationDialog> dialog;
    QTRY_VERIFY(dialog = f.root.findChild<StandaloneMigrationDialog *>());
    // The typed server becomes the configured one.
    dialog->findChild<QLineEdit *>("serverUrlField")->setText(server.baseUrl());
    dialog->findChild<QLineEdit *>("emailField")->setText(migrationTestAccount()["email"].toString());
    dialog->findChild<QLineEdit *>("passwordField")->setText(migrationTestAccount()["password"].toString());
    dialog->findChild<QPushButton *>("migrateButton")->click();
    // Checked straight after the click, with no waiting: the dialog has to count as running before
    // the first reply arrives, or the reject() below could close it.
    QVERIFY(dialog->isRunning());
    dialog->reject(); // refused while running
    QVERIFY(dialog && dialog->isVisible());

    if (failItem == 0) {
        QCOMPARE(f.snack(), QStringLiteral("Migration complete. You are now in server mode."));
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("server")));
        QCOMPARE(server.items, 2);
    } else {
        auto *error = dialog->findChild<QLabel *>("errorText");
        QTRY_VERIFY_WITH_TIMEOUT(!error->text().isEmpty(), 30000);
        // The vault holds two items and the second is refused, so the progress in the message is 1
        // of 2. The mode must then stay standalone.
        QCOMPARE(error->text(), QStringLiteral("Migration failed: Exception: HTTP 500: {\"message\":\"disk full\"} (1/2)"));
        QVERIFY(!dialog->isRunning());
        QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("standalone")));
    }
    // Holds for both outcomes: the address is kept even when the upload fails, unlike after the
    // input errors in the test above.
    QCOMPARE(f.env.setting("server_internal_url"), std::optional<QString>(server.baseUrl()));
}

QTEST_MAIN(TestStandaloneVaultMenu)
#include "tst_standalone_vault_menu.moc"
