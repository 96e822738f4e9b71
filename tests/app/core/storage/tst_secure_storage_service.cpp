/*
 * Checks that settings go to the preferences file as text while secrets go to the keychain,
 * through one service that sits on both. Tests write through the service and look at the two
 * stores directly, or plant raw values in a store and read them through the typed getters. The
 * preferences store, the in-memory keychain and the service are rebuilt before a test runs, with
 * the config directory set first. The keys are part of what is tested: entries of this service
 * carry the prefix "sv_", and clearing relies on that to spare foreign entries. The last case
 * checks how the service is handed out by its provider.
 */
#include "core/storage/secure_storage_service.h"

#include "foundation/state/state.h"
#include "platform/platform_error.h"
#include "support/in_memory_keychain.h"

#include <QtTest>

#include <QTemporaryDir>

#include "support/await_task.h"
#include "test_main/olvarin_test.h"

class TestSecureStorageService : public QObject
{
    Q_OBJECT
private:
    // Has to outlive the preferences store, whose file lies inside it.
    std::unique_ptr<QTemporaryDir> m_config;
    // Shared with the service under test, so a test can plant raw texts behind its back and
    // inspect what it wrote.
    std::shared_ptr<PreferencesStore> m_prefs;
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::unique_ptr<SecureStorageService> m_store;

    // Reads the bytes on disk instead of asking the store, so a secret left in the file would show
    // even if the store no longer reported it. A file that cannot be opened gives an empty array,
    // which makes a "does not contain" check pass; a test that relies on such a check should first
    // see something in the file.
    QByteArray preferencesFile() const
    {
        QFile file(m_prefs->filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        // Set before the store is made, because a PreferencesStore built without a path has to
        // find its place from the environment. Otherwise the tests would work on the user's own
        // settings.
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        m_prefs = std::make_shared<PreferencesStore>();
        m_keychain = std::make_shared<InMemoryKeychain>();
        m_store = std::make_unique<SecureStorageService>(m_prefs, m_keychain);
    }

    void emptyStoreReadsDefaults()
    {
        // The tray flag is the one that defaults to true; the other flags read false. Numbers and
        // texts have no default here and come back as nullopt, which leaves the choice to the
        // caller.
        QVERIFY(awaitTask(m_store->getTrayEnabled()));
        QVERIFY(!awaitTask(m_store->getCompactView()));
        QVERIFY(!awaitTask(m_store->getAllowSelfSigned()));
        QVERIFY(!awaitTask(m_store->isOnboardingDone()));
        QCOMPARE(awaitTask(m_store->getAutoLockMinutes()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getConnectTimeout()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getUserEmail()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getVaultMode()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getAppCustomPath("ssh")), std::nullopt);
    }

    // Rows pair a raw stored text with what the getter must make of it. Flags compare the exact
    // text with the opposite of their default, and numbers must parse as a plain decimal int or
    // count as absent.
    void storedTextsFollowTheReadRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read"); // what the typed getter gives, as text
        // For a flag that defaults to false, the exact lower-case "true" is needed to switch it
        // on, so "TRUE" reads as false.
        QTest::newRow("compact TRUE") << "compact_view"
                                      << "TRUE"
                                      << "false";
        QTest::newRow("compact true") << "compact_view"
                                      << "true"
                                      << "true";
        // The tray flag works the other way round: it stays on unless the text is exactly "false",
        // so "no" and "False" both read as true.
        QTest::newRow("tray no") << "tray_enabled"
                                 << "no"
                                 << "true";
        QTest::newRow("tray False") << "tray_enabled"
                                    << "False"
                                    << "true";
        QTest::newRow("tray false") << "tray_enabled"
                                    << "false"
                                    << "false";
        QTest::newRow("self-signed 1") << "server_allow_self_signed"
                                       << "1"
                                       << "false";
        QTest::newRow("onboarding true") << "onboarding_done"
                                         << "true"
                                         << "true";
        QTest::newRow("minutes 15") << "auto_lock_minutes"
                                    << "15"
                                    << "15";
        // Zero is a value of its own and must not be confused with a missing setting.
        QTest::newRow("minutes 0") << "auto_lock_minutes"
                                   << "0"
                                   << "0";
        QTest::newRow("minutes abc") << "auto_lock_minutes"
                                     << "abc"
                                     << "absent";
        QTest::newRow("minutes 1.5") << "auto_lock_minutes"
                                     << "1.5"
                                     << "absent";
        // Parsing with automatic base detection would give 16 here; the rule is decimal digits, so
        // the value is absent.
        QTest::newRow("minutes hex") << "auto_lock_minutes"
                                     << "0x10"
                                     << "absent";
        // QString::toInt would accept the leading space and return 5, so the getter needs a
        // stricter check than that call alone.
        QTest::newRow("minutes spaced") << "auto_lock_minutes"
                                        << " 5"
                                        << "absent";
        QTest::newRow("minutes empty") << "auto_lock_minutes"
                                       << ""
                                       << "absent";
        // 99999999999999 is beyond the 32-bit maximum of 2147483647, and an overflowing number
        // reads as absent instead of being cut down to some other value.
        QTest::newRow("minutes huge") << "auto_lock_minutes"
                                      << "99999999999999"
                                      << "absent";
        QTest::newRow("timeout 7") << "server_connect_timeout"
                                   << "7"
                                   << "7";
        QTest::newRow("timeout word") << "server_connect_timeout"
                                      << "seven"
                                      << "absent";
    }
    void storedTextsFollowTheReadRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, read);
        // Planted straight in the preferences with the prefix the service adds itself, since the
        // save methods could not produce texts such as "TRUE" or "0x10".
        m_prefs->setValue("sv_" + key, stored);
        // Maps nullopt to a word, so an absent number cannot be mistaken for a stored 0.
        auto text = [](std::optional<int> v) { return v ? QString::number(*v) : QStringLiteral("absent"); };
        auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
        QString got;
        // Picks the getter by key. The final branch takes whatever is left as the connect timeout,
        // so a row with a new key needs a branch of its own or it would be read by the wrong
        // getter.
        if (key == "compact_view")
            got = flag(awaitTask(m_store->getCompactView()));
        else if (key == "tray_enabled")
            got = flag(awaitTask(m_store->getTrayEnabled()));
        else if (key == "server_allow_self_signed")
            got = flag(awaitTask(m_store->getAllowSelfSigned()));
        else if (key == "onboarding_done")
            got = flag(awaitTask(m_store->isOnboardingDone()));
        else if (key == "auto_lock_minutes")
            got = text(awaitTask(m_store->getAutoLockMinutes()));
        else
            got = text(awaitTask(m_store->getConnectTimeout()));
        QCOMPARE(got, read);
    }

    // Pins the exact keys and texts on disk. Changing one of them would make settings saved
    // earlier unreadable, even though saving and reading back would still agree with each other.
    void writesUseTheirStoredForms()
    {
        awaitTask(m_store->saveUserEmail("a@b.c"));
        awaitTask(m_store->saveTrayEnabled(false));
        awaitTask(m_store->saveCompactView(true));
        awaitTask(m_store->setOnboardingDone());
        awaitTask(m_store->saveAutoLockMinutes(15));
        // One call fills two keys, the internal address first and the external second; the checks
        // below would catch them being swapped.
        awaitTask(m_store->saveServerConfig("https://lan", "https://wan"));
        // The app's name becomes the end of the key: "rdp" is kept under sv_app_path_rdp.
        awaitTask(m_store->saveAppCustomPath("rdp", "/usr/bin/xfreerdp"));
        QCOMPARE(m_prefs->value("sv_user_email"), std::optional<QString>("a@b.c"));
        QCOMPARE(m_prefs->value("sv_tray_enabled"), std::optional<QString>("false"));
        QCOMPARE(m_prefs->value("sv_compact_view"), std::optional<QString>("true"));
        QCOMPARE(m_prefs->value("sv_onboarding_done"), std::optional<QString>("true"));
        QCOMPARE(m_prefs->value("sv_auto_lock_minutes"), std::optional<QString>("15"));
        QCOMPARE(m_prefs->value("sv_server_internal_url"), std::optional<QString>("https://lan"));
        QCOMPARE(m_prefs->value("sv_server_external_url"), std::optional<QString>("https://wan"));
        QCOMPARE(m_prefs->value("sv_app_path_rdp"), std::optional<QString>("/usr/bin/xfreerdp"));
        QCOMPARE(awaitTask(m_store->getAppCustomPath("rdp")), std::optional<QString>("/usr/bin/xfreerdp"));
        awaitTask(m_store->deleteAppCustomPath("rdp"));
        QCOMPARE(awaitTask(m_store->getAppCustomPath("rdp")), std::nullopt);
    }

    void secretsLiveOnlyInTheKeychain()
    {
        awaitTask(m_store->saveTokens("A-token-value", "R-token-value"));
        awaitTask(m_store->savePassword("master-pw"));
        awaitTask(m_store->saveDbKey("db-key-b64"));
        awaitTask(m_store->saveEmailAliasApiKey("alias-api-key"));
        // Without an ordinary setting the file might be missing or empty, and the checks for
        // absent secrets would pass without having looked at anything.
        awaitTask(m_store->saveUserEmail("me@example.org")); // something in the file
        const QByteArray file = preferencesFile();
        QVERIFY(file.contains("me@example.org"));
        // The secret is passed as the failure message as well, so a failing run tells which of
        // them reached the file.
        for (const char *secret : {"A-token-value", "R-token-value", "master-pw", "db-key-b64", "alias-api-key"})
            QVERIFY2(!file.contains(secret), secret);
        // Looking at the keychain's own entries shows that the secrets were stored there under
        // these keys, not merely kept out of the file.
        QCOMPARE(m_keychain->entries().value("sv_access_token"), QString("A-token-value"));
        QCOMPARE(m_keychain->entries().value("sv_refresh_token"), QString("R-token-value"));
        QCOMPARE(m_keychain->entries().value("sv_saved_password"), QString("master-pw"));
        QCOMPARE(m_keychain->entries().value("sv_db_encryption_key"), QString("db-key-b64"));
        QCOMPARE(m_keychain->entries().value("sv_email_alias_api_key"), QString("alias-api-key"));
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::optional<QString>("A-token-value"));
        QCOMPARE(awaitTask(m_store->getRefreshToken()), std::optional<QString>("R-token-value"));

        awaitTask(m_store->deleteTokens());
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getRefreshToken()), std::nullopt);
        // Deleting the tokens is narrower than deleteAll: the saved password has to survive it.
        QCOMPARE(awaitTask(m_store->getSavedPassword()), std::optional<QString>("master-pw"));
    }

    void secretFoundInPreferencesMovesToTheKeychain()
    {
        // Plants a clear-text secret under the key the service uses. The first read returns it and
        // moves it: the preference is removed and the keychain gains the entry.
        m_prefs->setValue("sv_access_token", "old-token");
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::optional<QString>("old-token"));
        QCOMPARE(m_prefs->value("sv_access_token"), std::nullopt);
        QVERIFY(!preferencesFile().contains("old-token"));
        QCOMPARE(m_keychain->entries().value("sv_access_token"), QString("old-token"));
        // With the clear-text copy gone, this second read can be answered from the keychain alone.
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::optional<QString>("old-token"));
    }

    void clearTextLeftoversDoNotComeBack()
    {
        // A newer value or a deletion must not leave the old clear-text copy to be "migrated".
        m_prefs->setValue("sv_saved_password", "old-pw");
        // Saving must also drop the clear-text copy. Left in place, "old-pw" could later be taken
        // for a secret still to be moved and replace "new-pw".
        awaitTask(m_store->savePassword("new-pw"));
        QCOMPARE(m_prefs->value("sv_saved_password"), std::nullopt);
        m_prefs->setValue("sv_refresh_token", "old-refresh");
        awaitTask(m_store->deleteTokens());
        // The old text was planted in the preferences after init and does not exist in the
        // keychain, so deleteTokens has to clear both places; otherwise this read would bring
        // "old-refresh" back.
        QCOMPARE(awaitTask(m_store->getRefreshToken()), std::nullopt);
    }

    void absentValuesDeleteTheirKeys()
    {
        awaitTask(m_store->saveVaultActiveProfileId(QString("p1")));
        awaitTask(m_store->savePreferredLocale(QString("de")));
        awaitTask(m_store->saveAutoLockMinutes(5));
        awaitTask(m_store->savePinnedCertSha256(QString("AB:CD")));
        // Confirms the value was really stored, so that its absence further down is the work of
        // the later call.
        QCOMPARE(awaitTask(m_store->getPinnedCertSha256()), std::optional<QString>("AB:CD"));

        awaitTask(m_store->saveVaultActiveProfileId(std::nullopt));
        awaitTask(m_store->savePreferredLocale(std::nullopt));
        awaitTask(m_store->saveAutoLockMinutes(std::nullopt));
        // An empty fingerprint counts as none and deletes the key. Storing it as an empty text
        // would leave a pin that is set but matches no certificate.
        awaitTask(m_store->savePinnedCertSha256(QString("")));
        // The key list is checked instead of the values, because a key kept with an empty text
        // would also have to be noticed.
        for (const char *key : {"sv_vault_active_profile_id", "sv_preferred_locale", "sv_auto_lock_minutes",
                                "sv_server_pinned_cert_sha256"})
            QVERIFY2(!m_prefs->keys().contains(key), key);
        // Stored again first, so that the nullopt call has something to delete; the empty text
        // above had already removed the earlier value.
        awaitTask(m_store->savePinnedCertSha256(QString("EF")));
        awaitTask(m_store->savePinnedCertSha256(std::nullopt));
        QCOMPARE(awaitTask(m_store->getPinnedCertSha256()), std::nullopt);
    }

    void deleteAllTouchesOnlyItsOwnEntries()
    {
        // Foreign entries in both stores, without the service's prefix, stand for data that other
        // code keeps beside it.
        m_prefs->setValue("other", "kept");
        awaitTask(m_keychain->write("cloud_x", "cloud secret"));
        awaitTask(m_store->saveUserEmail("me@example.org"));
        awaitTask(m_store->saveTokens("A", "R"));
        awaitTask(m_store->saveDbKey("K"));
        awaitTask(m_store->saveAppCustomPath("ssh", "/usr/bin/ssh"));
        awaitTask(m_store->saveCompactView(true));

        awaitTask(m_store->deleteAll());

        // Comparing the whole key list catches leftovers as well as losses, including keys built
        // at run time such as the one for the "ssh" path.
        QCOMPARE(m_prefs->keys(), QStringList({"other"}));
        QCOMPARE(m_keychain->entries().keys(), QStringList({"cloud_x"}));
        QCOMPARE(awaitTask(m_store->getUserEmail()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getAccessToken()), std::nullopt);
        QCOMPARE(awaitTask(m_store->getDbKey()), std::nullopt);
        // Saved as true before the clean-up, so false shows that the flag fell back to its
        // default.
        QVERIFY(!awaitTask(m_store->getCompactView()));
    }

    void keychainFailuresReachTheCaller()
    {
        // A failing keychain is not the same as a missing entry. Reading must throw instead of
        // returning nullopt, which a caller would take for being signed out.
        m_keychain->setFailing(true);
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(m_store->getAccessToken()));
        QVERIFY_THROWS_EXCEPTION(PlatformError, awaitTask(m_store->saveTokens("A", "R")));
        // The failed save must not fall back to writing the token into the preferences file.
        QVERIFY(!preferencesFile().contains("sv_access_token"));
    }

    void providerNeedsItsOverride()
    {
        ProviderContainer bare;
        try {
            // Without an override the provider has no service to give and throws when read, so a
            // forgotten set-up shows at once, with a message that names what has to be overridden.
            bare.read(secureStorageProvider);
            QFAIL("no error");
        } catch (const StateError &e) {
            // Only the start of the message is compared, which leaves room for further text after
            // it.
            QVERIFY2(
                e.displayText().startsWith(QStringLiteral("Bad state: No secure storage: runOlvarinApp() overrides "
                                                          "secureStorageProvider")),
                qPrintable(e.displayText()));
        }
        auto service = std::make_shared<SecureStorageService>(m_prefs, m_keychain);
        ProviderContainer root({secureStorageProvider.overrideWithValue(service)});
        // Comparing addresses shows that the container hands out the very object it was given, not
        // a second service on the same stores.
        QCOMPARE(&root.read(secureStorageProvider), service.get());
    }
};

OLVARIN_TEST_GUILESS(TestSecureStorageService)
#include "tst_secure_storage_service.moc"
