/*
 * Runs the local vault section of the settings page against a vault with two items, covering
 * backup, restore, migration to a server and the switch to server mode. Each test builds its own
 * fixture, presses a row by object name, and answers the dialogs that follow. File choices are
 * scripted, and migrations that upload talk to a test HTTP server. Results are read from the snack
 * bar, the dialog's error lines, the stored settings and the vault state, often after a wait
 * because the work finishes in the event loop.
 */
#include "../local_vault/migration_test_server.h"
#include "support/scripted_file_dialogs.h"
#include "../local_vault/local_vault_test_env.h"

#include "core/config/server_config_notifier.h"
#include "core/theme/app_theme.h"
#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/local_vault_section.h"
#include "features/settings/presentation/settings_page.h"
#include "features/local_vault/data/local_backup_service.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/presentation/local_migration_dialog.h"
#include "features/local_vault/presentation/local_vault_layout.h"

#include "support/accessible_tree.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Creates the vault and opens it again after a lock, so a login with it also shows that the file
// on disk still belongs to this password.
const QString kPassword = QStringLiteral("correct horse");

// The settings page over the local vault page of a vault holding "alpha" and "beta", with
// scripted file choices; `serverUrl` is stored as the configured server when given.
struct SectionFixture
{
    // Builds everything in the order the page needs: stored settings first, then the vault and its
    // items, then the window, and the settings page last. The initialiser of env uses dialogs and
    // offlineStoreCrypto, so both have to be declared before it.
    explicit SectionFixture(const QString &serverUrl = QString())
        : dialogs(std::make_shared<ScriptedBackupDialogs>()),
          env({localBackupDialogsProvider.overrideWithValue(dialogs),
               dbCryptoServiceProvider.overrideWithValue(offlineStoreCrypto)}),
          scope(&root, QStringLiteral("en"), {QStringLiteral("en")})
    {
        // Keyed as the app keys it at start: a migration's changes pass through the offline store.
        awaitTask(offlineStoreCrypto->init(*env.storage));
        // Written straight to the preferences under the "sv_" prefix, while the tests read the
        // same setting back as "vault_mode". It has to be there before vaultModeProvider is
        // awaited below.
        env.preferences->setValue("sv_vault_mode", vaultModeText(VaultMode::Local));
        if (!serverUrl.isEmpty())
            env.preferences->setValue("sv_server_internal_url", serverUrl);
        awaitTask(env.auth().createVault(kPassword));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("alpha"))));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("beta"))));
        vaultPage = localVaultPage(*env.container, &root);
        root.resize(900, 900);
        vaultPage->resize(900, 900);
        root.show();
        // An unexposed window only logs a warning, so the fixture is still completed and a later
        // check reports the actual failure.
        if (!QTest::qWaitForWindowExposed(&root))
            qWarning("page window was not exposed");
        // Mode and server address are both read before the page opens, so the page does not start
        // from values that are still loading.
        awaitTask(env.container->future(vaultModeProvider));
        awaitTask(env.container->future(serverConfigProvider));
        settings = SettingsPage::open(vaultPage, *env.container, SettingsPageLinks{});
        section = settings->findChild<LocalVaultSection *>();
    }

    // Needs the page to be open and to contain a row with this object name, because the result of
    // the lookup is used directly.
    void press(const char *row) { settings->findChild<SettingsLinkRow *>(QLatin1String(row))->press(); }

    // The text of the snack bar once one is shown.
    QString snack(int timeoutMs = 30000)
    {
        // Returns as soon as any bar exists, including one left from an earlier step. A test that
        // expects a second message must delete the first bar before it acts. On a timeout the
        // placeholder text makes the failed comparison readable.
        QDeadlineTimer deadline(timeoutMs);
        while (!root.findChild<SnackBar *>() && !deadline.hasExpired())
            QTest::qWait(20);
        const SnackBar *bar = root.findChild<SnackBar *>();
        return bar ? bar->text() : QStringLiteral("<no snack bar>");
    }

    // Sorted, so that comparisons do not depend on the order in which the vault lists its items.
    QStringList names()
    {
        QStringList out;
        for (const VaultItem &item : env.loaded().items)
            out << item.name;
        out.sort();
        return out;
    }

    // Members are built in this order and destroyed in reverse. The dialogs and the crypto service
    // come before env, which takes both, and root comes before scope, which takes its address. On
    // the way out root deletes the pages while env and its container still exist.
    std::shared_ptr<ScriptedBackupDialogs> dialogs;
    std::shared_ptr<DbCryptoService> offlineStoreCrypto = std::make_shared<DbCryptoService>();
    LocalTestEnv env;
    QWidget root;
    LocalizationScope scope;
    VaultPage *vaultPage = nullptr;
    // Becomes null when the page is destroyed, which is how the tests see that it has closed. The
    // section pointer below has no such guard and is valid only while the page lives.
    QPointer<SettingsPage> settings;
    LocalVaultSection *section = nullptr;
};

// Waits for the restore question and accepts it. A failed check returns from this helper only, so
// the calling test carries on to its next line.
void confirmRestore(QWidget &root)
{
    QDialog *box = nullptr;
    QTRY_VERIFY((box = root.findChild<QDialog *>("restoreConfirm")) != nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("Restore vault?"));
    box->findChild<QPushButton *>("confirm")->click();
}

} // namespace

class TestLocalVaultSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupThenRestoreLocksTheVault();
    void restoreOfANonVaultShowsTheErrorAndKeepsTheVault_data();
    void restoreOfANonVaultShowsTheErrorAndKeepsTheVault();
    void cancelledChoicesShowNothing();
    void migrationWithoutAServerAsksForItAndDeliversEveryItem();
    void migrationAsksForTheAccount_data();
    void migrationAsksForTheAccount();
    void migrationOutcome_data();
    void migrationOutcome();
    void migrationAsksForTheSecondFactor();
    void migrationFormLabelsAboveFieldsAndErrorsInTheErrorColour_data();
    void migrationFormLabelsAboveFieldsAndErrorsInTheErrorColour();
    void switchToServerModeClosesThePageLocksTheVaultAndKeepsItsFile();
};

void TestLocalVaultSection::backupThenRestoreLocksTheVault()
{
    SectionFixture f;
    const QString path = f.env.dir.filePath("olvarin_backup.db");
    f.dialogs->target = path;
    f.press("backupRow");
    QCOMPARE(f.snack(), QStringLiteral("Backup saved to ") + path);

    // Stored after the backup was taken, so its absence at the end shows that the restore replaced
    // the vault's contents and did not merge into them.
    awaitTask(f.env.store().store(standaloneTestItem(QStringLiteral("gamma"))));
    // The backup's bar would otherwise satisfy the next wait at once, with the old text.
    delete f.root.findChild<SnackBar *>();
    f.dialogs->source = path;
    f.press("restoreRow");
    confirmRestore(f.root);
    QCOMPARE(f.snack(), QStringLiteral("Vault restored successfully. Please unlock it."));
    // A restore ends the session on both sides: the vault state is locked and the authentication
    // state is back to idle, so the next step has to log in again.
    QVERIFY(std::holds_alternative<LocalVaultLocked>(f.env.vaultState()));
    QVERIFY(std::holds_alternative<LocalAuthIdle>(f.env.authState()));

    awaitTask(f.env.auth().login(kPassword));
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
}

void TestLocalVaultSection::restoreOfANonVaultShowsTheErrorAndKeepsTheVault_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text file") << QByteArray("not a vault\n");
    // The explicit length keeps the zero bytes, at which a plain C string would end. The 19 bytes
    // are the 15 characters of the text, the three escaped bytes and the literal's own terminator,
    // far less than the 100-byte header of a real SQLite database, so a check of the opening text
    // alone would not reject it.
    QTest::newRow("truncated database") << QByteArray("SQLite format 3\0\x10\0", 19);
}

void TestLocalVaultSection::restoreOfANonVaultShowsTheErrorAndKeepsTheVault()
{
    QFETCH(QByteArray, content);
    SectionFixture f;
    const QString chosen = f.env.dir.filePath("chosen.db");
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the content, so the restore reads the complete file.
    file.close();
    f.dialogs->source = chosen;

    f.press("restoreRow");
    confirmRestore(f.root);
    SnackBar *bar = nullptr;
    // Keeps the bar itself instead of calling snack(), because its error flag is checked as well
    // as its text.
    QTRY_VERIFY_WITH_TIMEOUT((bar = f.root.findChild<SnackBar *>()) != nullptr, 30000);
    QCOMPARE(bar->text(), QStringLiteral("Restore failed: The file is not a local vault backup."));
    QVERIFY(bar->isError());
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
    // The names above come from the state in memory. Locking and logging in again reads the vault
    // from its file, which shows that the failed restore left the file intact too.
    f.env.vault().lock();
    awaitTask(f.env.auth().login(kPassword));
    QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
}

void TestLocalVaultSection::cancelledChoicesShowNothing()
{
    // Neither target nor source is set on the scripted dialogs, so no path is chosen for the
    // backup or for the restore.
    SectionFixture f;
    f.press("backupRow");
    f.press("restoreRow");
    // The question appears although no file is ever chosen, so it must not depend on the file
    // choice.
    confirmRestore(f.root);
    // The absence of a bar cannot be waited for, so the event loop runs for a fixed time in which
    // a late one could still appear.
    QTest::qWait(300);
    QVERIFY(!f.root.findChild<SnackBar *>());
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(f.env.vaultState()));
}

// Local mode has no other place to set a server: the dialog asks for it, checks it, and the
// migration to it delivers every item intact.
void TestLocalVaultSection::migrationWithoutAServerAsksForItAndDeliversEveryItem()
{
    // Checked before the server and the fixture are started, so a machine without the tool skips
    // the test at once.
    if (!canDecryptIndependently())
        QSKIP("python3 with the cryptography package is needed for the independent check");
    MigrationTestServer server;
    QVERIFY(server.start());
    SectionFixture f;
    f.press("migrateRow");
    // Guarded because the dialog goes away by itself once a migration succeeds.
    QPointer<LocalMigrationDialog> dialog;
    QTRY_VERIFY(dialog = f.root.findChild<LocalMigrationDialog *>());
    QVERIFY(!f.root.findChild<SnackBar *>());
    QCOMPARE(dialog->findChild<QLabel *>("migrationMessage")->text(),
             QStringLiteral("All local items will be re-encrypted and uploaded to the server below. Sign in with the "
                            "account that is to receive them."));
    QCOMPARE(unnamedInteractiveElements(dialog), QStringList());
    auto *url = dialog->findChild<QLineEdit *>("serverUrlField");
    QCOMPARE(url->text(), QString());
    QCOMPARE(url->accessibleName(), QStringLiteral("Internal URL (LAN)"));

    auto *migrate = dialog->findChild<QPushButton *>("migrateButton");
    // Clicked with the address still empty. The error is compared without a wait, so it has to be
    // set during the click itself.
    migrate->click();
    QCOMPARE(dialog->findChild<QLabel *>("errorText")->text(), QStringLiteral("Enter the server address."));

    url->setText(server.baseUrl());
    auto *check = dialog->findChild<QPushButton *>("checkConnectivityButton");
    QCOMPARE(check->text(), QStringLiteral("Check connectivity"));
    check->click();
    auto *panel = dialog->findChild<QWidget *>("connectivityPanel");
    // The check makes real requests to the test server, so the panel gets up to 30 seconds to
    // appear.
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 30000);
    QCOMPARE(panel->findChild<QLabel *>("recommendation")->text(),
             QStringLiteral("Recommended URL: ") + server.baseUrl());

    dialog->findChild<QLineEdit *>("emailField")->setText(migrationTestAccount()["email"].toString());
    dialog->findChild<QLineEdit *>("passwordField")->setText(migrationTestAccount()["password"].toString());
    migrate->click();
    QCOMPARE(f.snack(), QStringLiteral("Migration complete. You are now in server mode."));
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("server")));
    // The fixture stored no address, so this value can only come from the one typed into the
    // dialog.
    QCOMPARE(f.env.setting("server_internal_url"), std::optional<QString>(server.baseUrl()));

    QStringList delivered;
    for (const QJsonObject &item : decryptedUploads(server)) {
        const QJsonObject login = item["login"].toObject();
        delivered << QStringList{item["name"].toString(), login["username"].toString(), login["password"].toString(),
                                 login["uris"].toArray().at(0)["uri"].toString()}
                         .join(QLatin1Char(' '));
    }
    delivered.sort();
    QCOMPARE(delivered, (QStringList{"alpha user-alpha pw-alpha https://alpha.example",
                                     "beta user-beta pw-beta https://beta.example"}));
}

void TestLocalVaultSection::migrationAsksForTheAccount_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // Each row spoils one field and leaves the other two usable, so the message can be traced to
    // that field.
    QTest::newRow("not a URL") << "vault example"
                               << "a@example.com"
                               << "pw"
                               << "Invalid URL";
    // A single space must count as no e-mail at all, so a plain test for an empty string would not
    // be enough.
    QTest::newRow("no e-mail") << "https://vault.example"
                               << " "
                               << "pw"
                               << "Enter your email";
    QTest::newRow("no password") << "https://vault.example"
                                 << "a@example.com"
                                 << ""
                                 << "Enter your password";
}

void TestLocalVaultSection::migrationAsksForTheAccount()
{
    QFETCH(QString, url);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);
    SectionFixture f(QStringLiteral("https://vault.example"));
    f.press("migrateRow");
    LocalMigrationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.root.findChild<LocalMigrationDialog *>()) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Migrate to server?"));
    QCOMPARE(dialog->findChild<QLineEdit *>("serverUrlField")->text(), QStringLiteral("https://vault.example"));
    // The row stays busy for as long as the dialog is open, and the end of the test checks that
    // rejecting the dialog frees it again.
    QVERIFY(f.section->migrateRow()->isBusy());
    // Replaces the stored address that the dialog filled in, so the row's own value is the one
    // checked.
    dialog->findChild<QLineEdit *>("serverUrlField")->setText(url);
    dialog->findChild<QLineEdit *>("emailField")->setText(email);
    dialog->findChild<QLineEdit *>("passwordField")->setText(password);
    dialog->findChild<QPushButton *>("migrateButton")->click();

    auto *label = dialog->findChild<QLabel *>("errorText");
    QTRY_COMPARE(label->text(), error);
    QVERIFY(!dialog->isRunning());
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("standalone")));
    dialog->reject();
    QTRY_VERIFY(!f.section->migrateRow()->isBusy());
}

void TestLocalVaultSection::migrationOutcome_data()
{
    // The number of the upload the server refuses, counted from 1; with 0 none is refused.
    QTest::addColumn<int>("failItem");
    QTest::newRow("every item uploaded") << 0;
    QTest::newRow("second item refused") << 2;
}

void TestLocalVaultSection::migrationOutcome()
{
    QFETCH(int, failItem);
    MigrationTestServer server;
    QVERIFY(server.start());
    server.failItemNumber = failItem;
    SectionFixture f(server.baseUrl());
    f.press("migrateRow");
    QPointer<LocalMigrationDialog> dialog;
    QTRY_VERIFY(dialog = f.root.findChild<LocalMigrationDialog *>());
    dialog->findChild<QLineEdit *>("emailField")->setText(migrationTestAccount()["email"].toString());
    dialog->findChild<QLineEdit *>("passwordField")->setText(migrationTestAccount()["password"].toString());
    dialog->findChild<QPushButton *>("migrateButton")->click();
    // Checked without a wait: the dialog has to count as running as soon as the click returns, or
    // the reject below could still close it.
    QVERIFY(dialog->isRunning());
    dialog->reject(); // refused while running
    QVERIFY(dialog && dialog->isVisible());

    if (failItem == 0) {
        QCOMPARE(f.snack(), QStringLiteral("Migration complete. You are now in server mode."));
        QTRY_VERIFY(!dialog);
        QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("server")));
        // Both of the fixture's items arrived, alpha and beta.
        QCOMPARE(server.items, 2);
        QTRY_VERIFY(!f.settings); // the page closes once the mode has changed
    } else {
        auto *error = dialog->findChild<QLabel *>("errorText");
        QTRY_VERIFY_WITH_TIMEOUT(!error->text().isEmpty(), 30000);
        // The count at the end reads 1 of 2: the first item was uploaded before the second was
        // refused. The space between HTTP and 500 is a non-breaking one and has to match exactly.
        QCOMPARE(error->text(),
                 QStringLiteral("Migration failed: The server ran into an error (HTTP\u00a0500). Please try "
                                "again later. (1/2)"));
        QVERIFY(!dialog->isRunning());
        // A migration that stops halfway leaves the app in local mode, with the settings page
        // still open and the dialog ready for another try.
        QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("standalone")));
        QVERIFY(f.settings);
    }
    // The fixture stored this address beforehand, so neither outcome may drop or change it.
    QCOMPARE(f.env.setting("server_internal_url"), std::optional<QString>(server.baseUrl()));
}

// An account with a second factor: the dialog, laid out as the other dialogs (heading, Cancel
// before the one default button), offers the sign-in's two-factor step; a wrong code is typed
// again there, the right one finishes the move.
void TestLocalVaultSection::migrationAsksForTheSecondFactor()
{
    MigrationTestServer server;
    QVERIFY(server.start());
    const QJsonObject account = migrationTestAccount();
    // Matches the token that the route below hands out after the right code.
    server.setValidAccessTokens({QStringLiteral("access-2fa")});
    server.addRoute(
        "POST", "/identity/connect/token",
        [account](const TestHttpRequest &request) {
            // The default decoding of QUrlQuery can leave some percent escapes in place, so the
            // password hash is fully decoded before it is compared.
            const QUrlQuery form = request.form();
            if (form.queryItemValue("password", QUrl::FullyDecoded) != account["passwordHash"].toString())
                return TestHttpResponse::json(400, R"({"error":"invalid_grant"})");
            // The password is checked first, so the list of two-factor providers is sent only
            // after a correct one. A wrong code gets the same plain error as a wrong password, and
            // the dialog has to tell the two apart by the step it is in.
            const QString code = form.queryItemValue("twoFactorToken");
            if (code.isEmpty())
                return TestHttpResponse::json(400, R"({"error":"invalid_grant","TwoFactorProviders":["0"]})");
            if (code != QLatin1String("424242"))
                return TestHttpResponse::json(400, R"({"error":"invalid_grant"})");
            // Of the four answers only this one carries tokens and the protected user key.
            const QJsonObject answer{{"access_token", "access-2fa"},
                                     {"refresh_token", "refresh-2fa"},
                                     {"token_type", "Bearer"},
                                     {"expires_in", 3600},
                                     {"Key", account["protectedUserKey"]},
                                     {"Kdf", 0},
                                     {"KdfIterations", account["kdfIterations"]}};
            return TestHttpResponse::json(QJsonDocument(answer));
        },
        false);
    SectionFixture f(server.baseUrl());
    f.press("migrateRow");
    QPointer<LocalMigrationDialog> dialog;
    QTRY_VERIFY(dialog = f.root.findChild<LocalMigrationDialog *>());
    QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Migrate to server?"));
    auto *cancel = dialog->findChild<QPushButton *>("cancelButton");
    auto *migrate = dialog->findChild<QPushButton *>("migrateButton");
    QVERIFY(cancel->mapTo(dialog, QPoint()).x() < migrate->mapTo(dialog, QPoint()).x());
    QVERIFY(migrate->isDefault());
    // A push button inside a QDialog has autoDefault on unless it is switched off, and Enter would
    // then trigger Cancel whenever it has the focus.
    QVERIFY(!cancel->isDefault() && !cancel->autoDefault());
    QCOMPARE(cancel->property("variant").toString(), QStringLiteral("text"));

    dialog->findChild<QLineEdit *>("emailField")->setText(account["email"].toString());
    dialog->findChild<QLineEdit *>("passwordField")->setText(account["password"].toString());
    migrate->click();
    QLineEdit *code = nullptr;
    // The field may exist before its step is shown, so existence alone is not enough. The
    // assignment is tested first, which keeps isVisible() from being called on null.
    QTRY_VERIFY_WITH_TIMEOUT((code = dialog->findChild<QLineEdit *>("codeField")) && code->isVisible(), 30000);
    auto *heading = dialog->findChild<QLabel *>("dialogTitle");
    QCOMPARE(heading->text(), QStringLiteral("Two-factor verification"));
    QVERIFY(!dialog->findChild<QLineEdit *>("emailField")->isVisible());
    // The shorter step takes its own height: the account step's spare height stood as an empty
    // band above the heading.
    QTRY_COMPARE(dialog->height(), dialog->heightForWidth(dialog->width()));
    QCOMPARE(heading->height(), heading->heightForWidth(heading->width()));
    // The same button serves both steps under a new label, so the pointer taken earlier stays
    // usable.
    QCOMPARE(migrate->text(), QStringLiteral("Verify"));
    QVERIFY(dialog->findChild<QLabel *>("errorText")->isHidden());
    // Nothing may be uploaded before the second factor has been accepted.
    QCOMPARE(server.items, 0);

    code->setText(QStringLiteral("111111"));
    migrate->click();
    // The wrong-code line stands right under the code field, as on the sign-in page; it stood
    // under the remember-device box, in the dialog's own error line.
    auto *error = dialog->findChild<QLabel *>("codeError");
    QTRY_COMPARE_WITH_TIMEOUT(error->text(), QStringLiteral("Invalid code. Please try again."), 30000);
    QVERIFY(error->isVisible());
    QVERIFY(dialog->findChild<QLabel *>("errorText")->isHidden());
    // Takes the y just below the field, so the two may touch: a field at y 100 with height 30
    // gives 130, and an error line starting at 130 passes.
    const int codeBottom = code->mapTo(dialog, QPoint(0, code->height())).y();
    const int errorTop = error->mapTo(dialog, QPoint()).y();
    auto *remember = dialog->findChild<QWidget *>("rememberDeviceBox");
    QVERIFY(codeBottom <= errorTop && errorTop < remember->mapTo(dialog, QPoint()).y());
    // The rejected code is cleared but the step stays, so the next code can be typed straight
    // away.
    QVERIFY(code->text().isEmpty() && code->isVisible());
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("standalone")));

    code->setText(QStringLiteral("424242"));
    // Return in the field has to work like a click on the default button, which the wrong code
    // above used.
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(f.snack(), QStringLiteral("Migration complete. You are now in server mode."));
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("server")));
    QCOMPARE(server.items, 2);
    const QList<TestHttpRequest> tokens = server.matching("POST", "/identity/connect/token");
    // One request without a code, one with 111111 and one with 424242.
    QCOMPARE(tokens.size(), 3);
    // The second step answers the first: the password was derived once, and no second
    // password grant without a code went out (a new e-mailed code would void the typed one).
    QCOMPARE(tokens.last().form().queryItemValue("twoFactorProvider"), QStringLiteral("0"));
}

void TestLocalVaultSection::migrationFormLabelsAboveFieldsAndErrorsInTheErrorColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// As in the other form dialogs, each label stands above its field and the line that says what
// went wrong (the address, the account, a wrong code) is in the error colour: the labels stood
// left of the fields and the line in the body's grey.
void TestLocalVaultSection::migrationFormLabelsAboveFieldsAndErrorsInTheErrorColour()
{
    QFETCH(bool, dark);
    // Applied before the fixture, so the page and the dialog are built under the theme being
    // tested.
    AppTheme::apply(qApp, dark);
    SectionFixture f(QStringLiteral("https://vault.example"));
    f.press("migrateRow");
    LocalMigrationDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = f.root.findChild<LocalMigrationDialog *>()) != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    for (const char *name : {"serverUrlField", "emailField", "passwordField"}) {
        auto *field = dialog->findChild<QLineEdit *>(QLatin1String(name));
        QLabel *label = nullptr;
        for (QLabel *candidate : dialog->findChildren<QLabel *>()) {
            // The buddy link ties a label to its field, so the label is found without relying on
            // its text or object name.
            if (candidate->buddy() == field)
                label = candidate;
        }
        QVERIFY2(label && label->isVisible() && !label->text().isEmpty(), name);
        const QRect labelBox(label->mapTo(dialog, QPoint()), label->size());
        const QRect fieldBox(field->mapTo(dialog, QPoint()), field->size());
        // QRect::bottom() is the last row inside the rectangle: a label at y 10 with height 20
        // ends at 29, so a field starting directly below it at 30 passes.
        QVERIFY2(labelBox.bottom() < fieldBox.top(), name);
        QCOMPARE(labelBox.left(), fieldBox.left());
    }
    // With no e-mail the dialog refuses the form by itself, so the error line appears without any
    // server behind the address.
    dialog->findChild<QLineEdit *>("emailField")->clear();
    dialog->findChild<QPushButton *>("migrateButton")->click();
    auto *error = dialog->findChild<QLabel *>("errorText");
    QTRY_VERIFY(error->isVisible());
    // Reads the colour through the role the label paints its text with, so the check holds
    // whichever palette role the dialog uses for errors.
    QCOMPARE(error->palette().color(error->foregroundRole()).rgb(), AppTheme::schemeFor(dark).error.rgb());
    dialog->reject();
}

void TestLocalVaultSection::switchToServerModeClosesThePageLocksTheVaultAndKeepsItsFile()
{
    SectionFixture f;
    // The section is read before the switch, because it goes away together with the page.
    QCOMPARE(f.section->switchRow()->title(), QStringLiteral("Switch to server mode"));
    QVERIFY(!f.section->cloudBackupRow()->isEnabled()); // no page linked in this fixture
    f.press("switchToServerRow");
    QTRY_VERIFY(!f.settings);
    // The stored setting and the provider are checked separately: one decides the mode at the next
    // start, the other is what the running app sees.
    QCOMPARE(f.env.setting("vault_mode"), std::optional<QString>(QStringLiteral("server")));
    QCOMPARE(awaitTask(f.env.container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Server));
    // The vault left behind holds no key in memory; its file stays for a switch back.
    QTRY_VERIFY(!std::holds_alternative<LocalVaultLoaded>(f.env.vaultState()));
    QVERIFY(QFile::exists(f.env.dbPath()));
}

OLVARIN_TEST(TestLocalVaultSection)
#include "tst_local_vault_section.moc"
