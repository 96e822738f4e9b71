/*
 * Checks how the alias configuration is put together from two places, the provider name in the
 * settings and the API key in the keychain, and how save() and clear() write both. A case fills a
 * throwaway store first and then creates a container over it, so the first read of the provider
 * sees the prepared values. Later reads go through the same container and show whether a change,
 * or a failed change, reached the configuration and the service built from it.
 */
#include "features/email_alias/domain/email_alias_notifier.h"

#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Waits for the provider's future, so the first call on a container also loads the configuration
// from storage.
EmailAliasConfig configOf(ProviderContainer &container)
{
    return awaitTask(container.future(emailAliasConfigProvider));
}

} // namespace

class TestEmailAliasNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsTheStoredConfiguration_data()
    {
        QTest::addColumn<QString>("storedName"); // "-": absent
        QTest::addColumn<QString>("storedKey");  // "-": absent
        QTest::addColumn<int>("provider");       // -1: none
        QTest::addColumn<bool>("configured");
        QTest::newRow("simplelogin with key") << "simplelogin"
                                              << "K" << int(EmailAliasProvider::Simplelogin) << true;
        QTest::newRow("addy with key") << "addy"
                                       << "K" << int(EmailAliasProvider::Addy) << true;
        // The provider is still reported without a key; only isConfigured() turns false.
        QTest::newRow("addy without key") << "addy"
                                          << "-" << int(EmailAliasProvider::Addy) << false;
        // An empty name means no provider, just as an absent one does. This is the state that
        // clear() leaves behind.
        QTest::newRow("empty name") << ""
                                    << "K" << -1 << false;
        QTest::newRow("absent name") << "-"
                                     << "K" << -1 << false;
        // Names are matched with their exact case, so "SimpleLogin" selects nothing although
        // "simplelogin" does.
        QTest::newRow("name in other case") << "SimpleLogin"
                                            << "K" << -1 << false;
        // The empty key comes back as an empty string, not as nullopt, so isConfigured() must test
        // for emptiness and not just for presence.
        QTest::newRow("empty key") << "simplelogin"
                                   << "" << int(EmailAliasProvider::Simplelogin) << false;
    }
    void readsTheStoredConfiguration()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, storedKey);
        QFETCH(int, provider);
        QFETCH(bool, configured);
        TestStorage store;
        // "-" skips the write altogether, which keeps an absent value distinct from a stored empty
        // one.
        if (storedName != QLatin1String("-"))
            store.setSetting("email_alias_provider", storedName);
        if (storedKey != QLatin1String("-"))
            awaitTask(store.storage->saveEmailAliasApiKey(storedKey));
        auto container = store.container();
        const EmailAliasConfig config = configOf(*container);
        // Presence is compared first, since dereferencing an empty optional below would be
        // undefined behaviour.
        QCOMPARE(config.provider.has_value(), provider >= 0);
        if (provider >= 0)
            QCOMPARE(int(*config.provider), provider);
        QCOMPARE(config.apiKey, storedKey == QLatin1String("-") ? std::nullopt : std::optional(storedKey));
        QCOMPARE(config.isConfigured(), configured);
    }

    void savingABlankKeyStoresTheProviderAndDeletesTheKey()
    {
        TestStorage store;
        awaitTask(store.storage->saveEmailAliasApiKey("old"));
        auto container = store.container();
        // Loads the configuration with the old key before saving, so the later read proves that
        // save() replaced a value already held.
        configOf(*container);
        awaitTask(container->read(emailAliasConfigProvider.notifier).save(QString(), EmailAliasProvider::Addy));
        QCOMPARE(store.setting("email_alias_provider"), std::optional<QString>("addy"));
        // The entry itself must be gone; storing an empty string under this name would fail here.
        QVERIFY(!store.keychain->entries().contains(QStringLiteral("sv_email_alias_api_key")));
        const EmailAliasConfig config = configOf(*container);
        // The extra parentheses keep the commas inside the braces from being taken as macro
        // arguments.
        QCOMPARE(config, (EmailAliasConfig{EmailAliasProvider::Addy, std::nullopt}));
        QVERIFY(!config.isConfigured());
    }

    void savingAKeyKeepsItInTheKeychainAndRemakesTheService()
    {
        TestStorage store;
        auto container = store.container();
        configOf(*container);
        // Reads the service before the save too, so that one already exists for the old
        // configuration and has to be replaced.
        QVERIFY(!container->read(emailAliasServiceProvider).config().isConfigured());
        awaitTask(container->read(emailAliasConfigProvider.notifier).save("K-1", EmailAliasProvider::Simplelogin));
        QCOMPARE(store.setting("email_alias_provider"), std::optional<QString>("simplelogin"));
        QCOMPARE(store.setting("email_alias_api_key"), std::nullopt); // never in the settings file
        QCOMPARE(awaitTask(store.storage->getEmailAliasApiKey()), std::optional<QString>("K-1"));
        // The service is read again from the container instead of being kept in a variable: the
        // new configuration is expected on the service the container hands out now.
        QCOMPARE(container->read(emailAliasServiceProvider).config(),
                 (EmailAliasConfig{EmailAliasProvider::Simplelogin, QStringLiteral("K-1")}));
    }

    void clearingStoresTheEmptyNameAndDeletesTheKey()
    {
        TestStorage store;
        store.setSetting("email_alias_provider", "addy");
        awaitTask(store.storage->saveEmailAliasApiKey("K"));
        auto container = store.container();
        QVERIFY(configOf(*container).isConfigured());
        awaitTask(container->read(emailAliasConfigProvider.notifier).clear());
        // The name is overwritten with an empty string, not removed, so the setting holds "" and
        // not nullopt.
        QCOMPARE(store.setting("email_alias_provider"), std::optional<QString>(""));
        QCOMPARE(awaitTask(store.storage->getEmailAliasApiKey()), std::nullopt);
        QCOMPARE(configOf(*container), EmailAliasConfig{});
    }

    void aStorageFailureLeavesTheConfigurationAsItWas()
    {
        TestStorage store;
        store.setSetting("email_alias_provider", "simplelogin");
        awaitTask(store.storage->saveEmailAliasApiKey("K"));
        auto container = store.container();
        // Taken while the keychain still works; this is the simplelogin configuration with key "K"
        // that must survive.
        const EmailAliasConfig before = configOf(*container);
        store.keychain->setFailing(true);
        // The failure has to reach the caller of save() as an exception, since a caller could not
        // otherwise tell that nothing was saved.
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            awaitTask(container->read(emailAliasConfigProvider.notifier).save("NEW", EmailAliasProvider::Addy)));
        // The keychain works again before the comparison, so a fresh read of the key could not
        // fail for that reason.
        store.keychain->setFailing(false);
        QCOMPARE(configOf(*container), before);
    }
};

OLVARIN_TEST_GUILESS(TestEmailAliasNotifier)
#include "tst_email_alias_notifier.moc"
