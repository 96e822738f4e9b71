/*
 * Checks that resetting the app erases what the app stored and leaves alone what is not its own.
 * The tests fill the settings store, the keychain, the preferences and files on disk, open the
 * settings page, press the reset button and answer the confirmation dialog. The page is destroyed
 * only after a successful reset, so its disappearance is the signal to start checking. Afterwards
 * the stores and files are inspected directly and the providers are read again, to show that what
 * was held in memory has gone along with what was stored. Data that is not the app's is placed
 * beside the rest, so that erasing too much fails as well as erasing too little.
 */
#include "settings_test_env.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/config/server_config_notifier.h"
#include "core/storage/database_files.h"
#include "core/storage/owned_storage_registry.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/cloud_backup/data/cloud_backup_providers.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/lock/domain/lock_notifier.h"
#include "features/settings/presentation/reset_section.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/tray/domain/tray_menu.h"
#include "features/vault/domain/vault_store.h"
#include "platform/files/private_temp_dir.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <algorithm>

namespace {

// The tray's keys while the app is locked, with no favourite among them. It serves twice: the
// session helper checks that the tray differs from it, and the reset test that the tray has come
// back to it.
const QStringList kLockedTray{"open", "-", "-", "quit"};

// Reads the preferences beneath the settings store, so keys the store knows nothing of are listed
// too. Sorting makes two lists comparable whatever order the preferences return.
QStringList storedKeys(const SettingsTestEnv &env)
{
    QStringList keys = env.store.preferences->keys();
    keys.sort();
    return keys;
}

VaultItem favourite()
{
    VaultItem item = importTestLogin("f", "Favourite", "ann", "https://f.example");
    item.favorite = true;
    return item;
}

// A server session: signed in with a token, the vault key in memory and the tray showing a
// favourite; settings of every kind stored, and one preference that is not the store's.
void startServerSession(SettingsTestEnv &env)
{
    env.store.setSetting("server_internal_url", "https://vault.example");
    env.store.setSetting("theme_mode", "light");
    env.store.setSetting("app_path_anydesk", "/opt/anydesk");
    // Written past the settings store, directly into the preferences. A reset that simply cleared
    // all preferences would remove this key and fail the test.
    env.store.preferences->setValue("window/geometry", "kept");
    awaitTask(env.store.storage->saveTokens("access", "refresh"));
    env.container->read(vaultCryptoServiceProvider).setMasterKey(SecureBytes::fromByteArray(QByteArray(32, 'k')));
    env.container->read(lockNotifierProvider.notifier).unlockAfterLogin();
    TrayService &tray = env.container->read(trayServiceProvider);
    tray.init();
    tray.updateFavorites({favourite()}, TrayLabels{});
    // Proves that the favourite is showing in the tray; otherwise the later check for the locked
    // tray could pass without the reset having done anything. A failure here leaves only this
    // helper, since QVERIFY returns from the function it stands in.
    QVERIFY(env.trayIcon->keys() != kLockedTray);
}

void writeFile(const QString &path)
{
    // QFile does not create missing directories, and the cache or temporary directory may not
    // exist yet in a new environment.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept data");
}

// What the features keep beside the settings store: every registered keychain entry and
// preference (import sources, cloud sign-ins with MEGA and Google Drive connected), a cached
// site icon, the sync cache and a decrypted attachment.
struct FeatureData
{
    // Kept after the constructor so that the test can check each of these paths once the reset is
    // done.
    QStringList files;

    explicit FeatureData(SettingsTestEnv &env)
    {
        // The registry supplies the keys, so an entry that a feature registers later is filled in
        // here and expected to be erased without a change to the test.
        const OwnedStorageKeys owned = OwnedStorageRegistry::all();
        for (const QString &key : owned.keychainKeys)
            awaitTask(env.store.keychain->write(key, QStringLiteral("secret of ") + key));
        for (const QString &key : owned.preferenceKeys)
            env.store.preferences->setValue(key, QStringLiteral("value"));
        // A prefix stands for keys whose full names are not known in advance, so one sample key is
        // made from each: a prefix "p/" would give "p/x".
        for (const QString &prefix : owned.preferencePrefixes)
            env.store.preferences->setValue(prefix + QStringLiteral("x"), QStringLiteral("value"));
        // Runs after the loops above, so that a key written by both ends up with real sign-in
        // data. The store can then read it back, and the accounts count as connected before the
        // reset.
        CloudCredentialsStore &cloud = env.container->read(cloudCredentialsStoreProvider);
        awaitTask(
            cloud.saveMegaSession(QStringLiteral("ann@example.com"), QStringLiteral("key"), QStringLiteral("sid")));
        // The token expires a day from now, so it is still current while the test runs.
        awaitTask(
            cloud.saveTokens(CloudProviderType::GoogleDrive, OAuthTokens{QStringLiteral("a"), QStringLiteral("r"),
                                                                         QDateTime::currentDateTime().addDays(1)}));
        // The paths are asked from the code that owns the files and not spelled out, so they are
        // the places the app itself would use. The database contributes a list, because SQLite can
        // keep companion files beside the main one.
        files << QDir(env.container->read(faviconCacheServiceProvider).cacheDir())
                     .filePath(FaviconCacheService::keyFor(QStringLiteral("https://i.example/ip3/bank.example.ico")))
              << sqliteDatabaseFiles(VaultCacheService::databasePath())
              << QDir(privateTempDirPath()).filePath(QStringLiteral("attachment.pdf"));
        for (const QString &file : std::as_const(files))
            writeFile(file);
    }
};

CloudAuthStatus cloudStatus(SettingsTestEnv &env)
{
    return awaitTask(env.container->future(cloudAuthStatusProvider));
}

} // namespace

class TestSettingsReset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverResetLocksFirstThenErasesTheStore()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        startServerSession(env);
        const FeatureData features(env);
        // Both accounts must be connected beforehand, or "not connected" at the end would prove
        // nothing. It also gives the provider a value from before the reset, which it must not go
        // on reporting.
        QVERIFY(cloudStatus(env).value(CloudProviderType::Mega));
        QVERIFY(cloudStatus(env).value(CloudProviderType::GoogleDrive));
        SettingsPage *page = env.open();
        // The guard turns null when the page is deleted. After the confirmation only the guard may
        // be consulted, since the plain pointer may then be dangling.
        QPointer<SettingsPage> guard(page);
        page->findChild<QPushButton *>("resetButton")->click();
        QDialog *confirm = env.dialog("Reset app?");
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("All saved data will be deleted: server configuration, credentials and access tokens. "
                                "You will need to set up the app from scratch."));
        QCOMPARE(confirm->findChild<QPushButton *>("confirm")->text(), QStringLiteral("Reset"));
        confirm->findChild<QPushButton *>("confirm")->click();

        QTRY_VERIFY(!guard);
        QCOMPARE(storedKeys(env), QStringList{"window/geometry"});
        QCOMPARE(env.store.keychain->entries().keys(), QStringList());
        for (const QString &file : features.files)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        // The cloud tiles read the emptied keychain again: no account is connected.
        const CloudAuthStatus cloud = cloudStatus(env);
        // none_of is true for an empty collection, so the status must be shown to contain
        // providers before the next line means anything.
        QVERIFY(!cloud.isEmpty());
        QVERIFY(std::none_of(cloud.cbegin(), cloud.cend(), [](bool connected) { return connected; }));
        QVERIFY(!env.container->read(vaultCryptoServiceProvider).hasMasterKey());
        QCOMPARE(env.container->read(lockNotifierProvider), LockState::Locked);
        QCOMPARE(env.trayIcon->keys(), kLockedTray);
        // Read again from the emptied store: no server address, signed out.
        QTRY_VERIFY(!env.container->read(serverConfigProvider).isLoading());
        QVERIFY(!env.container->read(serverConfigProvider).value().hasAnyUrl());
        QTRY_VERIFY(env.container->read(authNotifierProvider).hasValue());
        QVERIFY(!std::holds_alternative<AuthStateAuthenticated>(env.container->read(authNotifierProvider).value()));
    }

    // Takes a list of the stored keys, declines the dialog and compares again. The wait before the
    // comparison gives a wrongly started reset time to do its damage.
    void cancelledResetKeepsEverything()
    {
        SettingsTestEnv env(QStringLiteral("server"));
        startServerSession(env);
        const QStringList before = storedKeys(env);
        SettingsPage *page = env.open();
        page->findChild<QPushButton *>("resetButton")->click();
        QVERIFY(env.answer("Reset app?", false));
        QTest::qWait(50);
        QCOMPARE(storedKeys(env), before);
        QVERIFY(env.container->read(vaultCryptoServiceProvider).hasMasterKey());
        QVERIFY(page->isVisible());
    }

    void localResetDeletesTheLocalVaultFiles()
    {
        // Declared before the database and the environment, so it is destroyed after them and the
        // directory is not removed while they still use it.
        QTemporaryDir vaultDir;
        const QString dbPath = vaultDir.filePath("standalone_vault.db");
        auto db = std::make_shared<LocalVaultDb>(dbPath);
        // Puts the database in the temporary directory in place of the provider's own, so that the
        // vault files being deleted are the ones made here.
        SettingsTestEnv env(QStringLiteral("standalone"), {}, {}, {localVaultDbProvider.overrideWithValue(db)});
        awaitTask(env.container->read(localAuthNotifierProvider.notifier).createVault("correct horse"));
        awaitTask(env.container->read(vaultStoreProvider).store(login()));
        QVERIFY(std::holds_alternative<LocalVaultLoaded>(env.container->read(localVaultNotifierProvider)));
        // Creates the files that can lie beside the database: SQLite's rollback journal and a
        // backup. The reset has to remove them too, because they hold vault data as much as the
        // database does.
        for (const QString &companion : {dbPath + "-journal", dbPath + ".bak"}) {
            QFile file(companion);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("vault data");
        }
        // Whole copies that an interrupted restore and upload left.
        const QStringList leftCopies{standaloneVaultCopyPath(dbPath),
                                     standaloneVaultCopyPath(standaloneVaultCopyPath(dbPath))};
        for (const QString &copy : leftCopies) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("vault data");
        }
        // Two neighbours with similar names, one of them a hidden temporary file. They must
        // survive, which rules out a reset that deletes by file ending or empties the directory.
        const QString unrelated = vaultDir.filePath("other.db");
        QFile(unrelated).open(QIODevice::WriteOnly);
        const QString unrelatedTemp = vaultDir.filePath(".other.db.tmp");
        QFile(unrelatedTemp).open(QIODevice::WriteOnly);
        // Confirms that creating the vault stored its salt, so the empty key list at the end shows
        // a real removal.
        QVERIFY(env.store.setting("standalone_salt").has_value());

        SettingsPage *page = env.open();
        QPointer<SettingsPage> guard(page);
        QVERIFY(page->isLocalMode());
        page->findChild<QPushButton *>("resetButton")->click();
        QDialog *confirm = env.dialog("Reset app?");
        QVERIFY(confirm);
        QVERIFY(confirm->findChild<QLabel *>("dialogText")->text().contains("the local vault with all its items"));
        confirm->findChild<QPushButton *>("confirm")->click();

        QTRY_VERIFY(!guard);
        for (const QString &file : standaloneVaultFiles(dbPath) + leftCopies)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        QVERIFY(QFile::exists(unrelated));
        QVERIFY(QFile::exists(unrelatedTemp));
        QCOMPARE(storedKeys(env), QStringList());
        QVERIFY(std::holds_alternative<LocalVaultLocked>(env.container->read(localVaultNotifierProvider)));
        // The mode is gone with the vault: the mode choice follows.
        QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>());
    }

    // A backup, upload or restore ended in the middle of its copy leaves the copy, and for a copy
    // SQLite was writing, its rollback journal: the reset removes both and says it succeeded.
    void resetAfterAnInterruptedCopySucceeds()
    {
        QTemporaryDir vaultDir;
        const QString dbPath = vaultDir.filePath("standalone_vault.db");
        auto db = std::make_shared<LocalVaultDb>(dbPath);
        SettingsTestEnv env(QStringLiteral("standalone"), {}, {}, {localVaultDbProvider.overrideWithValue(db)});
        awaitTask(env.container->read(localAuthNotifierProvider.notifier).createVault("correct horse"));
        const QString restoreCopy = standaloneVaultCopyPath(dbPath);
        const QString uploadCopy = standaloneVaultCopyPath(standaloneVaultCopyPath(dbPath));
        // Only the upload copy gets a journal, so the reset meets one copy with a journal and one
        // without.
        const QStringList left{restoreCopy, uploadCopy, uploadCopy + "-journal"};
        for (const QString &path : left) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("SQLite format 3");
        }
        // Ends like the journals that are to be removed but belongs to another database, so the
        // reset has to go by the vault's own names.
        const QString unrelatedJournal = vaultDir.filePath(".other.db.tmp-journal");
        QFile(unrelatedJournal).open(QIODevice::WriteOnly);

        SettingsPage *page = env.open();
        QPointer<SettingsPage> guard(page);
        page->findChild<QPushButton *>("resetButton")->click();
        QDialog *confirm = env.dialog("Reset app?");
        QVERIFY(confirm);
        confirm->findChild<QPushButton *>("confirm")->click();

        QTRY_VERIFY2(!guard, "the reset reported a failure"); // the page closes only after a reset that succeeded
        for (const QString &path : left)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        // Lists the whole directory, so a leftover that nobody thought of fails as well, the
        // database itself included. QDir::Hidden is needed because names beginning with a dot are
        // otherwise left out on Unix.
        QCOMPARE(QDir(vaultDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".other.db.tmp-journal"});
    }

private:
    static VaultItem login() { return standaloneTestItem(QStringLiteral("alpha")); }
};

OLVARIN_TEST(TestSettingsReset)
#include "tst_settings_reset.moc"
