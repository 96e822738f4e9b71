/*
 * Tests how the server configuration is read from stored settings, changed and published through a
 * provider container, and how the shared HTTP client follows it. A test fills a TestStorage first
 * and takes the container from it afterwards, then loads the configuration by running the
 * provider's future to its end. Changes go through the notifier, and the tests compare what is
 * published with what was stored. The last test reads the client from the same container, so that
 * a change of configuration shows in the client's options.
 */
#include "core/config/server_config_notifier.h"
#include "core/network/http_client_provider.h"
#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestServerConfigNotifier : public QObject
{
    Q_OBJECT

    static ServerConfig loaded(ProviderContainer &container)
    {
        // Blocks in a local event loop until the load is done and rethrows a failed load. The
        // configuration comes back by value, so an earlier result can be compared with a later
        // one.
        return awaitTask(container.future(serverConfigProvider));
    }

private Q_SLOTS:
    void buildsFromStore_data()
    {
        // A null text in a "stored" column means that the key is not written at all; the int
        // beside it is the value the loaded configuration must hold.
        QTest::addColumn<QString>("storedTimeout");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("storedReceive");
        QTest::addColumn<int>("receive");
        QTest::newRow("nothing stored") << QString() << 3 << QString() << 10;
        QTest::newRow("stored 7") << "7" << 7 << QString() << 10;
        // Text that is no number falls back to the default instead of failing the load: "seven"
        // gives 3.
        QTest::newRow("not a number") << "seven" << 3 << "ten" << 10;
        QTest::newRow("receive 300") << QString() << 3 << "300" << 300;
        QTest::newRow("receive 0") << QString() << 3 << "0" << 10;
    }

    void buildsFromStore()
    {
        QFETCH(QString, storedTimeout);
        QFETCH(int, timeout);
        QFETCH(QString, storedReceive);
        QFETCH(int, receive);
        TestStorage storage;
        // isNull() and not isEmpty(): only a null string stands for an absent setting.
        if (!storedTimeout.isNull())
            storage.setSetting("server_connect_timeout", storedTimeout);
        if (!storedReceive.isNull())
            storage.setSetting("server-receive-timeout", storedReceive);
        auto container = storage.container();
        // URLs that were not stored must read as std::nullopt, not as empty strings.
        QCOMPARE(loaded(*container), ServerConfig(std::nullopt, std::nullopt, timeout, receive));
        // A save keeps the receive time-out: it comes from the store only.
        awaitTask(container->read(serverConfigProvider.notifier).save("http://lan", ""));
        QCOMPARE(loaded(*container).receiveTimeoutSeconds(), receive);
    }

    void readsEveryStoredField()
    {
        TestStorage storage;
        storage.setSetting("server_internal_url", "http://lan:8080");
        storage.setSetting("server_external_url", "https://vault.example");
        storage.setSetting("server_allow_self_signed", "true");
        storage.setSetting("server_pinned_cert_sha256", "AB:CD");
        auto container = storage.container();
        // The time-outs were not stored, so 3 and 10 are the defaults. The stored text "true"
        // becomes a bool, and the pin keeps its colon.
        QCOMPARE(loaded(*container), ServerConfig(QString("http://lan:8080"), QString("https://vault.example"), 3, 10,
                                                  true, QString("AB:CD")));
    }

    void saveStoresAndPublishes()
    {
        TestStorage storage;
        // 7 differs from the default of 3, so the fall back to 3 further down can be seen.
        storage.setSetting("server_connect_timeout", "7");
        storage.setSetting("server_pinned_cert_sha256", "11:22");
        auto container = storage.container();
        auto &notifier = container->read(serverConfigProvider.notifier);
        QCOMPARE(loaded(*container).connectTimeoutSeconds(), 7);
        awaitTask(notifier.setAllowSelfSigned(true));
        // Nothing to await here: the active URL is published by the time the call returns.
        notifier.setActiveUrl("https://measured");
        QCOMPARE(loaded(*container).activeUrl(), std::optional<QString>("https://measured"));

        // Without a pin argument the pin stays; the time-out returns to 3 in memory only.
        awaitTask(notifier.save("http://lan", ""));
        ServerConfig config = loaded(*container);
        // The empty external URL is published as std::nullopt. The self-signed flag is no argument
        // of this save, yet it stays true from the call above.
        QCOMPARE(config, ServerConfig(QString("http://lan"), std::nullopt, 3, 10, true, QString("11:22")));
        QCOMPARE(storage.setting("server_connect_timeout"), std::optional<QString>("7"));
        QCOMPARE(storage.setting("server_internal_url"), std::optional<QString>("http://lan"));
        QCOMPARE(storage.setting("server_allow_self_signed"), std::optional<QString>("true"));

        awaitTask(notifier.save("http://lan", "https://wan", QString("AA:BB")));
        QCOMPARE(loaded(*container).pinnedCertSha256(), std::optional<QString>("AA:BB"));
        QCOMPARE(storage.setting("server_pinned_cert_sha256"), std::optional<QString>("AA:BB"));

        // A pin of std::nullopt alone means "keep"; only the fourth argument, true, removes it.
        awaitTask(notifier.save("http://lan", "https://wan", std::nullopt, true));
        QVERIFY(!loaded(*container).pinnedCertSha256());
        // The setting must be gone from the store, not left there as an empty text.
        QVERIFY(!storage.setting("server_pinned_cert_sha256"));
    }

    void failedWriteKeepsState()
    {
        TestStorage storage;
        storage.setSetting("server_internal_url", "http://before");
        auto container = storage.container();
        auto &notifier = container->read(serverConfigProvider.notifier);
        const ServerConfig before = loaded(*container);
        // Writes break only after the load, so the starting state is a properly loaded one.
        storage.breakWrites();
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(notifier.save("http://after", "")));
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(notifier.setAllowSelfSigned(true)));
        // Both calls threw out of awaitTask, and neither may have published its new value: a
        // change becomes visible only if its write succeeded.
        QCOMPARE(loaded(*container), before);
    }

    void sharedClientFollowsConfiguration()
    {
        TestStorage storage;
        storage.setSetting("server_external_url", "https://wan");
        auto container = storage.container();
        // Without a configuration (loading, failed): defaults and no base URL.
        const auto unconfigured = buildSharedHttpClient(std::nullopt, container.get());
        QCOMPARE(unconfigured->options().baseUrl, QString());
        // The configuration counts in seconds and the client in milliseconds: the default of 3
        // becomes 3000.
        QCOMPARE(unconfigured->options().connectTimeoutMs, 3000);
        // The result is dropped; the call makes sure the configuration is loaded before the client
        // is read, since a client built while it loads has no base URL.
        loaded(*container);
        // Shared ownership keeps this client alive after the container has replaced it; a plain
        // reference could dangle by the time it is checked again below.
        const std::shared_ptr<HttpClient> first = container->read(httpClientProvider).shared_from_this();
        QCOMPARE(first->options().baseUrl, QString("https://wan"));
        QCOMPARE(first->options().connectTimeoutMs, 3000);
        QCOMPARE(first->options().receiveTimeoutMs, 10000);

        container->read(serverConfigProvider.notifier).setActiveUrl("http://measured");
        // The active URL goes before the stored external one.
        QCOMPARE(container->read(httpClientProvider).options().baseUrl, QString("http://measured"));
        // A kept client stays as it was.
        QCOMPARE(first->options().baseUrl, QString("https://wan"));
        awaitTask(container->read(serverConfigProvider.notifier).save("http://lan", "https://wan"));
        // After the save the earlier active URL no longer counts, and the internal URL goes before
        // the external one.
        QCOMPARE(container->read(httpClientProvider).options().baseUrl, QString("http://lan"));
    }
};

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included after it.
OLVARIN_TEST_GUILESS(TestServerConfigNotifier)
#include "tst_server_config_notifier.moc"
