/*
 * Tests the erasure of local data that the server can order for a device: the gate asks for the
 * status, acknowledges an order and then has the service erase. FilledDevice puts keys, databases,
 * temporary files, settings and key store entries in place, and the tests compare what is left
 * with what belongs to others and must stay. The directories are redirected once for the whole
 * run, so the database and temporary files are shared ground between tests and leftovers have to
 * be removed. Further tests cover unclear server answers, concurrent checks, a failed
 * acknowledgement, and a failed step followed by a retry.
 */
#include "devices_env.h"

#include "../../core/crypto/crypto_test_vectors.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/database_files.h"
#include "core/storage/owned_storage_registry.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/auth/domain/remote_wipe_gate.h"
#include "features/devices/domain/remote_wipe_service.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/local_vault/data/local_backup_service.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/data/local_vault_files.h"
#include "features/lock/domain/lock_notifier.h"
#include "platform/files/private_temp_dir.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What a feature of its own keeps outside the settings store.
const OwnedStorageRegistration testFeatureKeys({{QStringLiteral("feature_token")},
                                                {QStringLiteral("feature_file_path")},
                                                {QStringLiteral("feature_recent_")}});

// Creates the missing parent directories first. A failed QVERIFY leaves only this helper, so the
// test is marked as failed but continues.
void writeFile(const QString &path, const QByteArray &content = "secret bytes")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives bare file names, and only of files that exist, so an empty list means that both databases
// and their side files are gone. The candidates come from the same path helpers the program uses.
QStringList databaseFiles()
{
    QStringList found;
    for (const QString &file :
         standaloneVaultFiles(LocalVaultDb::defaultPath()) + sqliteDatabaseFiles(VaultCacheService::databasePath())) {
        if (QFileInfo::exists(file))
            found << QFileInfo(file).fileName();
    }
    return found;
}

QStringList tempFiles()
{
    // QDir leaves out names that start with a dot unless Hidden is given, so without it the file
    // .hidden could survive a wipe unnoticed.
    return QDir(privateTempDirPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Everything a signed-in device with both vaults open holds, in memory and on disk.
struct FilledDevice
{
    DevicesEnv env;
    // Borrowed from the container in env, so it is valid only as long as env is.
    LocalCrypto *localCrypto = nullptr;
    QString faviconDir;

    // Fills the device in the order a user would: settings first, then the keys, then the files.
    // Each awaitTask finishes its write before the next begins, so the state is complete when the
    // constructor returns.
    FilledDevice()
    {
        SecureStorageService &storage = *env.store.storage;
        awaitTask(storage.saveServerConfig(env.server.baseUrl(), QString()));
        awaitTask(storage.saveVaultMode(QStringLiteral("server")));
        awaitTask(storage.saveEmailAliasApiKey(QStringLiteral("alias-key")));
        awaitTask(storage.saveAppCustomPath(QStringLiteral("ssh"), QStringLiteral("/usr/bin/ssh")));
        // Registered above as belonging to a feature, so the wipe must take it. The entry after it
        // is registered nowhere and must survive, although it lies in the same store.
        awaitTask(env.store.keychain->write(QStringLiteral("feature_token"), QStringLiteral("t")));
        awaitTask(env.store.keychain->write(QStringLiteral("other_app_entry"), QStringLiteral("keep")));
        env.store.preferences->setValue(QStringLiteral("feature_file_path"), QStringLiteral("/home/a.kdbx"));
        // Matched by the registered beginning feature_recent_, not by a full name: keys with a
        // varying end have to go too.
        env.store.preferences->setValue(QStringLiteral("feature_recent_1"), QStringLiteral("x"));
        env.store.preferences->setValue(QStringLiteral("other_setting"), QStringLiteral("keep"));

        VaultCryptoService &crypto = env.container->read(vaultCryptoServiceProvider);
        // The master key has to be in place before unlockVault(), which needs it to open the
        // protected user key. Both come from the same set of test vectors, so they fit together.
        crypto.setMasterKey(SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["masterKey"])));
        awaitTask(crypto.unlockVault(cryptoVectors()["protectedUserKey"].toString()));
        env.container->read(lockNotifierProvider.notifier).unlockAfterLogin();
        localCrypto = &env.container->read(localCryptoProvider);
        awaitTask(localCrypto->deriveKeys(QStringLiteral("pw"), LocalCrypto::generateSaltHex(), {2, 15360, 1}));

        // Both databases open, with journals beside them.
        LocalVaultDb &local = env.container->read(localVaultDbProvider);
        // A first write to each database makes its file, and both stay open, so the wipe has to
        // deal with files that are in use.
        awaitTask(local.writeVaultMeta(QStringLiteral("salt"), QStringLiteral("verifier"), {}));
        writeFile(LocalVaultDb::defaultPath() + QStringLiteral("-journal"));
        VaultCacheService &cache = env.container->read(vaultCacheServiceProvider);
        awaitTask(cache.enqueueWrite(cache.owner(), QStringLiteral("c1"), QJsonObject{{"name", "2.x|y|z"}}));

        faviconDir = env.container->read(faviconCacheServiceProvider).cacheDir();
        writeFile(faviconDir + QStringLiteral("/")
                  + FaviconCacheService::keyFor(QStringLiteral("https://i.example/ip3/bank.example.ico")));
        writeFile(privateTempDirPath() + QStringLiteral("/attachment.pdf"));
        writeFile(privateTempDirPath() + QStringLiteral("/.hidden"));
    }

    // True if at least one of the three key holders still has a key: the server vault's, the local
    // vault's or the cache's. A negated result therefore means that all three are empty.
    bool holdsAnyKey()
    {
        return env.container->read(vaultCryptoServiceProvider).holdsAnyKey() || localCrypto->isUnlocked()
               || env.cacheCrypto->hasKey();
    }
};

} // namespace

class RemoteWipeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The variables must be set before a container is made, since the
    // default paths derive from them; otherwise the wipe would work on the user's real
    // directories.
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_runtime.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_data.filePath(QStringLiteral("cache"))));
    }

    // Runs after each test and each data row, also after a failed one, so files left in the
    // private directory do not appear in the next test's list.
    void cleanup()
    {
        for (const QString &file : tempFiles())
            QFile::remove(privateTempDirPath() + QLatin1Char('/') + file);
    }

    void pendingWipeIsAcknowledgedThenErasesEverything()
    {
        FilledDevice device;
        FakeVaultServer &server = device.env.server;
        server.orderWipe(kThisDevice);
        QStringList stillThereAtAck;
        // Takes the place of the server's own acknowledgement route to record what the device
        // still holds at the moment the request arrives. That is the only point from which the
        // order of acknowledging and erasing can be seen.
        server.addRoute(
            "POST", QStringLiteral("/api/devices/me/wipe-ack"),
            [&](const TestHttpRequest &request) {
                stillThereAtAck = databaseFiles();
                stillThereAtAck << tempFiles();
                if (device.holdsAnyKey())
                    stillThereAtAck << QStringLiteral("keys");
                // A wrong or missing device header is answered with 400, so the handler behaves
                // like a server that knows only this device.
                return request.header("X-Vexa-Device-Id") == kThisDevice.toUtf8() ? TestHttpResponse::empty(200)
                                                                                  : TestHttpResponse::empty(400);
            },
            false);
        // Lies in the general temporary directory, outside the private one, and must survive: the
        // wipe may clear only the app's own directory.
        QTemporaryFile outsider(QDir::tempPath() + QStringLiteral("/olvarin-outsider-XXXXXX"));
        QVERIFY(outsider.open());
        outsider.write("not ours");
        outsider.flush();
        // Confirms the starting point. Without keys and an open cache, recognised by its -wal
        // file, the checks for their absence afterwards would hold for nothing.
        QVERIFY(device.holdsAnyKey());
        QVERIFY(databaseFiles().contains(QStringLiteral("vault_cache.db-wal")));

        LogCapture log;
        const bool wiped = awaitTask(device.env.container->read(remoteWipeGateProvider).checkAndExecute());
        // Copied before the checks, so that the log can also serve as the message when the wipe
        // did not happen.
        const QString lines = log.text();

        QVERIFY2(wiped, qPrintable(lines));
        QVERIFY(lines.contains(QStringLiteral("[RemoteWipeGate] wipe required → executing local wipe")));
        // The server heard of it before anything was erased.
        QVERIFY(stillThereAtAck.contains(QStringLiteral("standalone_vault.db")));
        QVERIFY(stillThereAtAck.contains(QStringLiteral("vault_cache.db")));
        QVERIFY(stillThereAtAck.contains(QStringLiteral("attachment.pdf")));
        QVERIFY(stillThereAtAck.contains(QStringLiteral("keys")));

        QVERIFY(!device.holdsAnyKey());
        QCOMPARE(device.env.container->read(lockNotifierProvider), LockState::Locked);
        QCOMPARE(databaseFiles(), QStringList());
        QCOMPARE(tempFiles(), QStringList());
        QVERIFY(!QFileInfo::exists(device.faviconDir));
        QVERIFY2(QFileInfo::exists(outsider.fileName()), qPrintable(outsider.fileName()));
        const QStringList prefs = device.env.store.preferences->keys();
        // Exactly one setting remains, the unregistered one. The comparison catches both a key
        // that was forgotten and one that was wrongly removed; the key store is checked in the
        // same way.
        QCOMPARE(prefs, QStringList{QStringLiteral("other_setting")});
        QCOMPARE(device.env.store.keychain->entries().keys(), QStringList{QStringLiteral("other_app_entry")});
        QCOMPARE(device.env.container->read(remoteWipeServiceProvider), RemoteWipeOutcome::Succeeded);
        // The cache stays closed instead of making its file again.
        VaultCacheService &cache = device.env.container->read(vaultCacheServiceProvider);
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 awaitTask(cache.enqueueWrite(cache.owner(), QStringLiteral("c2"), QJsonObject{})));
        // Looked at again after the refused write, which must not have made a new database file on
        // its way to the exception.
        QCOMPARE(databaseFiles(), QStringList());
    }

    // A restore keeps the vault it replaced beside the database; that copy is the same vault.
    void restoredVaultLeavesNoCopyBehind()
    {
        FilledDevice device;
        QTemporaryDir elsewhere;
        const QString backup = elsewhere.filePath(QStringLiteral("backup.db"));
        {
            // The second database is closed and destroyed before the restore reads its file, so
            // the backup is complete on disk.
            LocalVaultDb other(backup);
            awaitTask(other.writeVaultMeta(QStringLiteral("other-salt"), QStringLiteral("other-verifier"), {}));
            awaitTask(other.close());
        }
        awaitTask(device.env.container->read(localBackupServiceProvider).restoreFromFile(backup));
        // Confirms that the restore did leave the replaced vault behind; otherwise its absence at
        // the end would prove nothing.
        QVERIFY(databaseFiles().contains(QStringLiteral("standalone_vault.db.bak")));
        // Whole copies that an interrupted restore and upload left, and a file that is not one.
        const QString dbPath = LocalVaultDb::defaultPath();
        // The path helper is applied once and then to its own result, which gives a copy of the
        // vault and a copy of that copy.
        const QStringList leftCopies{standaloneVaultCopyPath(dbPath),
                                     standaloneVaultCopyPath(standaloneVaultCopyPath(dbPath))};
        for (const QString &copy : leftCopies)
            writeFile(copy);
        // Stands in the database's own directory with a different name, so the wipe has to pick
        // its files by name and may not empty the directory.
        const QString unrelated = QFileInfo(dbPath).dir().filePath(QStringLiteral("notes.tmp"));
        writeFile(unrelated);

        // Calls the service directly, without the gate, so no server order is needed.
        QVERIFY(awaitTask(device.env.container->read(remoteWipeServiceProvider.notifier).executeFullWipe()));
        QCOMPARE(databaseFiles(), QStringList());
        for (const QString &copy : leftCopies)
            QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
        QVERIFY(QFileInfo::exists(unrelated));
        // The wipe rightly leaves this file, and the directory is shared by all tests, so the test
        // removes it itself.
        QVERIFY(QFile::remove(unrelated));
        QVERIFY(QFileInfo::exists(backup));
    }

    void statusAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("wiped");
        QTest::addColumn<bool>("unexpected");
        QTest::newRow("404: no device routes") << 404 << QByteArray(R"({"message":"Not found"})") << false << false;
        QTest::newRow("not required") << 200 << QByteArray(R"({"wipeRequired":false})") << false << false;
        QTest::newRow("PascalCase flag") << 200 << QByteArray(R"({"WipeRequired":true})") << true << false;
        // A flag of the wrong type never counts as an order. It erases nothing but is logged as
        // unexpected, unlike the 404, which passes as an ordinary "no wipe" without that line.
        QTest::newRow("flag as text") << 200 << QByteArray(R"({"wipeRequired":"true"})") << false << true;
        QTest::newRow("server error") << 500 << QByteArray() << false << true;
    }

    void statusAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, wiped);
        QFETCH(bool, unexpected);
        DevicesEnv env;
        // Serves as the marker: this setting is gone after a wipe and must still be there after an
        // answer that orders none.
        awaitTask(env.store.storage->saveVaultMode(QStringLiteral("server")));
        env.server.failNext("GET", "/api/devices/me/status", status, 1, body);
        LogCapture log;
        QCOMPARE(awaitTask(env.container->read(remoteWipeGateProvider).checkAndExecute()), wiped);
        QCOMPARE(log.text().contains(QStringLiteral("[RemoteWipeGate] unexpected error: ")), unexpected);
        QCOMPARE(env.store.setting(QStringLiteral("vault_mode")).has_value(), !wiped);
        // The acknowledgement goes out exactly once when there is a wipe and not at all otherwise,
        // so the server is never told of an erasure that does not take place.
        QCOMPARE(env.server.count("POST", "/api/devices/me/wipe-ack"), wiped ? 1 : 0);
    }

    void concurrentChecksShareOneRun()
    {
        DevicesEnv env;
        env.server.orderWipe(kThisDevice);
        RemoteWipeGate &gate = env.container->read(remoteWipeGateProvider);
        // A QCoro task starts running when it is called, so the first check is already under way
        // when the second call is made. The second must join it: both return true, yet the server
        // sees one status query and one acknowledgement.
        QCoro::Task<bool> first = gate.checkAndExecute();
        QCoro::Task<bool> second = gate.checkAndExecute();
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(awaitTask(std::move(second)));
        QCOMPARE(env.server.count("GET", "/api/devices/me/status"), 1);
        QCOMPARE(env.server.count("POST", "/api/devices/me/wipe-ack"), 1);

        // Once the run has ended, the next call asks again.
        QVERIFY(!awaitTask(gate.checkAndExecute()));
        QCOMPARE(env.server.count("GET", "/api/devices/me/status"), 2);
    }

    void failedAcknowledgementDoesNotStopTheWipe()
    {
        DevicesEnv env;
        // The status answer demands a wipe, but the server itself was given no order for this
        // device, so the acknowledgement that follows is refused.
        env.server.failNext("GET", "/api/devices/me/status", 200, 1, R"({"wipeRequired":true})");
        LogCapture log;
        QVERIFY(awaitTask(env.container->read(remoteWipeGateProvider).checkAndExecute()));
        QVERIFY(log.text().contains(QStringLiteral("[DevicesRepository] wipe-ack failed: ")));
        QVERIFY(env.store.keychain->entries().isEmpty());
    }

    void failedStepIsReportedAndCanBeRetried()
    {
        FilledDevice device;
        device.env.store.keychain->setFailing(true);
        RemoteWipeService &service = device.env.container->read(remoteWipeServiceProvider.notifier);
        LogCapture log;
        // False as soon as one step has failed, but no early stop: the databases and keys below
        // must be gone although the key store could not be cleared.
        QVERIFY(!awaitTask(service.executeFullWipe()));
        QVERIFY(log.text().contains(QStringLiteral("[RemoteWipe] secure storage deleteAll failed: ")));
        QCOMPARE(service.state(), RemoteWipeOutcome::Failed);
        // The other steps still ran.
        QCOMPARE(databaseFiles(), QStringList());
        QVERIFY(!device.holdsAnyKey());

        device.env.store.keychain->setFailing(false);
        // The repeated run meets files and keys that are already gone and must not take that for a
        // failure. It clears what was left, the key store, and again spares the foreign entry.
        QVERIFY(awaitTask(service.executeFullWipe()));
        QCOMPARE(service.state(), RemoteWipeOutcome::Succeeded);
        QCOMPARE(device.env.store.keychain->entries().keys(), QStringList{QStringLiteral("other_app_entry")});
    }

private:
    // Both directories live as long as the test object, because the environment variables point to
    // them during the whole run. They are deleted with their contents when it is destroyed.
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
};

OLVARIN_TEST(RemoteWipeTest)
#include "tst_remote_wipe.moc"
