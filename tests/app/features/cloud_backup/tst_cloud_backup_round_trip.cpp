// The cloud backup page in the application: opened from the settings page of a local vault, a
// MEGA account (a fake service on 127.0.0.1) connected through its dialog, a backup uploaded and
// restored, and a cut-off download refused.
#include "../local_vault/local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/widgets/password_field.h"
#include "core/widgets/snack_bar.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/cloud_backup/data/mega_provider.h"
#include "features/cloud_backup/presentation/backup_picker_dialog.h"
#include "features/cloud_backup/presentation/cloud_backup_page.h"
#include "features/cloud_backup/presentation/cloud_provider_tile.h"
#include "features/cloud_backup/presentation/mega_auth_dialog.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "foundation/worker/worker_runner.h"
#include "platform/keychain/secret_service_keychain.h"
#include "shell/default_settings_page_links.h"
#include "support/accessible_tree.h"
#include "support/fake_mega_server.h"
#include "support/log_capture.h"
#include "support/test_http_server.h"
#include "test_main/olvarin_test.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kVaultPassword = QStringLiteral("correct horse");

// Members are destroyed in reverse order, so the HTTP server outlives the fake MEGA service built
// on it. The container in env would outlive root by that order as well, but the destructor takes
// both down by hand, widgets first. Keep the declaration order when adding members.
struct RoundTripFixture
{
    TestHttpServer http;
    std::unique_ptr<FakeMegaServer> mega;
    std::shared_ptr<InMemoryKeychain> cloudKeychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<LocalTestEnv> env;
    QWidget root;
    std::unique_ptr<LocalizationScope> scope;
    // Turns null by itself when the page is deleted along with a parent, so the delete in the
    // destructor can't hit a page that has already gone.
    QPointer<CloudBackupPage> page;

    RoundTripFixture()
    {
        // Nothing below works without the server, so the whole test process ends here. A QVERIFY
        // would only leave the constructor, and the test body would go on with a null env.
        if (!http.listen())
            qFatal("no port for the fake MEGA service");
        mega = std::make_unique<FakeMegaServer>(http);
        // Copied into the factory below, which the container may call long after this local is
        // gone.
        const QString apiUrl = http.baseUrl();
        std::shared_ptr<KeychainBackend> keychain = cloudKeychain;
        env = std::make_unique<LocalTestEnv>(
            std::vector<Override>{keychainProvider.overrideWithValue(keychain),
                                  dbCryptoServiceProvider.overrideWithValue(std::make_shared<DbCryptoService>()),
                                  megaProviderProvider.overrideWith([apiUrl](Ref &ref) {
                                      // The production MegaProvider, with its store, worker and
                                      // clock taken from the same container. The address handed in
                                      // here is what sends its requests to the fake service.
                                      return std::make_shared<MegaProvider>(
                                          MegaProvider::Dependencies{.store = &ref.read(cloudCredentialsStoreProvider),
                                                                     .worker = &ref.read(workerRunnerProvider),
                                                                     .clock = &ref.read(clockProvider)},
                                          apiUrl);
                                  })});
        // The tests compare whole English sentences from the snack bars, so the language is fixed
        // and not taken from the machine.
        scope = std::make_unique<LocalizationScope>(&root, QStringLiteral("en"), QStringList{QStringLiteral("en")});
        env->preferences->setValue("sv_vault_mode", vaultModeText(VaultMode::Local));
        // The vault has to exist before items can go into it. Alpha and beta are the contents that
        // each test backs up.
        awaitTask(env->auth().createVault(kVaultPassword));
        awaitTask(env->store().store(standaloneTestItem(QStringLiteral("alpha"))));
        awaitTask(env->store().store(standaloneTestItem(QStringLiteral("beta"))));
        auto *vaultPage = localVaultPage(*env->container, &root);
        root.resize(900, 900);
        vaultPage->resize(900, 900);
        // A widget counts as visible only when its ancestors are shown too, so the isVisible()
        // waits in the helpers and tests depend on this call.
        root.show();
        // The vault mode written to the preferences above is loaded before the settings page
        // opens.
        awaitTask(env->container->future(vaultModeProvider));
        SettingsPage *settings = SettingsPage::open(vaultPage, *env->container, defaultSettingsPageLinks());
        settings->findChild<SettingsLinkRow *>(QStringLiteral("cloudBackupRow"))->press();
        page = root.findChild<CloudBackupPage *>();
    }
    ~RoundTripFixture()
    {
        // The page goes first, then the other direct children of root, and the container last.
        // Resetting env any earlier would leave widgets holding parts of a destroyed container.
        delete page;
        // The vault page's widgets hold parts of the container (the favicon feed's images):
        // they go before it.
        qDeleteAll(root.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        env.reset();
    }

    // Looks only inside the MEGA tile, so a button of the same object name elsewhere on the page
    // is not picked up.
    QPushButton *megaButton(const char *name) const
    {
        return page->tile(CloudProviderType::Mega)->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Skips dialogs that are hidden but still children of root. Null means that none is showing
    // yet, which lets the call serve directly as a wait condition.
    template<typename T = QDialog>
    T *visibleDialog(const QString &name) const
    {
        for (T *d : root.findChildren<T *>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Waits up to 30 seconds for the last snack bar to show the expected text, then returns
    // whatever is there, even after a timeout. The caller's QCOMPARE then prints the actual
    // message and not just a failed wait.
    QString snack(const QString &expected) const
    {
        (void)QTest::qWaitFor(
            [&] {
                const auto bars = root.findChildren<SnackBar *>();
                return !bars.isEmpty() && bars.last()->text() == expected;
            },
            30000);
        const auto bars = root.findChildren<SnackBar *>();
        return bars.isEmpty() ? QStringLiteral("<no snack bar>") : bars.last()->text();
    }
    // Sorted, so the comparisons don't depend on the order in which the vault loads its items.
    QStringList names()
    {
        QStringList out;
        for (const VaultItem &item : env->loaded().items)
            out << item.name;
        out.sort();
        return out;
    }

    void connectMega()
    {
        megaButton("connect")->click();
        // Opening a dialog gets the default wait of five seconds; steps that talk to the fake
        // service get 30.
        QVERIFY(QTest::qWaitFor([&] { return visibleDialog(QStringLiteral("megaAuthDialog")); }));
        auto *dialog = visibleDialog<MegaAuthDialog>(QStringLiteral("megaAuthDialog"));
        QCOMPARE(unnamedInteractiveElements(dialog), QStringList());
        // The fake service supplies its own account data, so the sign-in matches whatever account
        // it holds.
        dialog->emailField()->setText(mega->email());
        dialog->passwordField()->setText(mega->password());
        dialog->findChild<QPushButton *>(QStringLiteral("connect"))->click();
        // The sign-in has succeeded once the tile offers a backup.
        QVERIFY(QTest::qWaitFor([&] { return megaButton("backup")->isVisible(); }, 30000));
    }

    // Restore through the picker's first row and the confirmation.
    void restoreFirst()
    {
        megaButton("restore")->click();
        QVERIFY(QTest::qWaitFor([&] { return visibleDialog(QStringLiteral("backupPicker")); }, 30000));
        auto *picker = visibleDialog<BackupPickerDialog>(QStringLiteral("backupPicker"));
        QCOMPARE(unnamedInteractiveElements(picker), QStringList());
        // Row 0 exists only if a backup was uploaded before. Both tests upload exactly one, so it
        // is also the right one.
        picker->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return visibleDialog(QStringLiteral("cloudConfirm")); }));
        // Returns as soon as the button is clicked, while the restore may still be running.
        // Callers wait for its end through snack().
        visibleDialog(QStringLiteral("cloudConfirm"))->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
    }
};

} // namespace

// Each test builds its own fixture, backs up alpha and beta, and then adds gamma to the local
// vault only. The names afterwards tell which vault is in place: two after a restore, three if the
// local one was left alone.
class TestCloudBackupRoundTrip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void backupAndRestoreThroughMega()
    {
        RoundTripFixture f;
        QVERIFY(f.page);
        QVERIFY(QTest::qWaitFor([&] { return f.megaButton("connect")->isVisible(); }, 30000));
        QCOMPARE(unnamedInteractiveElements(f.page), QStringList());
        f.connectMega();

        f.megaButton("backup")->click();
        QCOMPARE(f.snack(QStringLiteral("Backup saved to MEGA")), QStringLiteral("Backup saved to MEGA"));
        QCOMPARE(f.mega->uploads.size(), 1);
        // A plain SQLite file starts with this text, so its absence shows that the database did
        // not leave the machine in readable form.
        QVERIFY(!f.mega->uploads.first().contains("SQLite format 3"));
        // The snapshot beside the vault is gone again.
        QCOMPARE(QDir(f.env->dir.path()).entryList({"*.tmp*", "*snapshot*"}, QDir::Files), QStringList());

        awaitTask(f.env->store().store(standaloneTestItem(QStringLiteral("gamma"))));
        f.restoreFirst();
        QCOMPARE(f.snack(QStringLiteral("Vault restored successfully")), QStringLiteral("Vault restored successfully"));
        // A restore swaps the vault underneath the session, so it ends locked and signed out. The
        // names can be read only after a new login, with the password the backup was made under.
        QVERIFY(std::holds_alternative<LocalVaultLocked>(f.env->vaultState()));
        QVERIFY(std::holds_alternative<LocalAuthIdle>(f.env->authState()));
        awaitTask(f.env->auth().login(kVaultPassword));
        QCOMPARE(f.names(), (QStringList{"alpha", "beta"}));
    }

    void cutOffDownloadKeepsTheVaultUnlocked()
    {
        RoundTripFixture f;
        QVERIFY(QTest::qWaitFor([&] { return f.megaButton("connect")->isVisible(); }, 30000));
        f.connectMega();
        f.megaButton("backup")->click();
        QCOMPARE(f.snack(QStringLiteral("Backup saved to MEGA")), QStringLiteral("Backup saved to MEGA"));
        awaitTask(f.env->store().store(standaloneTestItem(QStringLiteral("gamma"))));

        // Set after the upload, so the stored backup is complete and only the download is cut to
        // 100 bytes.
        f.mega->servedDownloadBytes = 100;
        // Has to exist before the restore starts, or the log line checked below would not be
        // captured.
        LogCapture log;
        f.restoreFirst();
        const QString expected = QStringLiteral(
            "Restore failed: The download broke off before the end. Please try again.");
        QCOMPARE(f.snack(expected), expected);
        // How much came is for the log.
        QVERIFY(log.text().contains(
            QStringLiteral("download_incomplete: 100 of %1 bytes").arg(f.mega->uploads.first().size())));
        // Read without a new login: the vault is still open, and gamma shows that it was not
        // replaced.
        QCOMPARE(f.names(), (QStringList{"alpha", "beta", "gamma"}));
    }
};

OLVARIN_TEST(TestCloudBackupRoundTrip)
#include "tst_cloud_backup_round_trip.moc"
