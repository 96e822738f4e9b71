// Runs against a real Secret Service: `bash tools/olvarin.sh test` provides a private,
// unlocked gnome-keyring; elsewhere the test skips.
#include "core/storage/secure_storage_service.h"
#include "platform/keychain/secret_service_keychain.h"

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QUuid>

class TestKeychainSecretService : public QObject
{
    Q_OBJECT
private:
    // A service name of its own, so no real entry is ever touched.
    const QString m_service = "OlvarinTest-" + QUuid::createUuid().toString(QUuid::WithoutBraces);

private Q_SLOTS:
    void initTestCase()
    {
        // Only a running service: an activatable one may wait for an unlock prompt.
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered("org.freedesktop.secrets"))
            QSKIP("no Secret Service is running on the session bus (run through tools/olvarin.sh test)");
        QVERIFY(SecretServiceKeychain::isServiceAvailable());
    }

    void storesReplacesAndDeletes()
    {
        SecretServiceKeychain keychain(m_service);
        const QString key = "sv_access_token";
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
        awaitTask(keychain.write(key, "first ✓"));
        awaitTask(keychain.write(key, "second ✓"));
        QCOMPARE(awaitTask(SecretServiceKeychain(m_service).read(key)), std::optional<QString>("second ✓"));
        // Another service's entry under the same key is a different entry.
        QCOMPARE(awaitTask(SecretServiceKeychain(m_service + "-other").read(key)), std::nullopt);
        awaitTask(keychain.remove(key));
        QCOMPARE(awaitTask(keychain.read(key)), std::nullopt);
        awaitTask(keychain.remove(key)); // missing: nothing happens
    }

    void settingsStoreKeepsSecretsInTheKeychain()
    {
        QTemporaryDir config;
        auto prefs = std::make_shared<PreferencesStore>(config.filePath("olvarin.ini"));
        auto keychain = std::make_shared<SecretServiceKeychain>(m_service);
        SecureStorageService store(prefs, keychain);
        awaitTask(keychain->write("cloud_x", "other code's secret"));

        awaitTask(store.saveTokens("A", "R"));
        QCOMPARE(awaitTask(keychain->read("sv_access_token")), std::optional<QString>("A"));
        QCOMPARE(awaitTask(keychain->read("sv_refresh_token")), std::optional<QString>("R"));
        QVERIFY(prefs->keys().isEmpty());

        awaitTask(store.deleteAll());
        QCOMPARE(awaitTask(store.getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(keychain->read("cloud_x")), std::optional<QString>("other code's secret"));
        awaitTask(keychain->remove("cloud_x"));
    }
};

OLVARIN_TEST_GUILESS(TestKeychainSecretService)
#include "tst_keychain_secret_service.moc"
