/*
 * Follows the password report from its first computation to its removal, with the real notifier
 * over fake storage, a fake clock and a local range API. Reading passwordHealthProvider computes
 * the report on a worker; refresh() computes it anew without breach results, and
 * checkCompromised() adds them by asking the range API. The end of the vault session empties the
 * report, even while a check is still running. Most tests seed a server vault through Fixture,
 * while the later ones use fake stores or a real local vault to cover the change between vault
 * modes.
 */
#include "app/features/local_vault/local_vault_test_env.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/password_health/domain/password_health_notifier.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault/domain/vault_store.h"
#include "foundation/worker/worker_runner.h"
#include "support/await_task.h"
#include "support/fake_clock.h"
#include "support/fake_range_api.h"
#include "support/fake_vault_store.h"
#include "support/seeded_vault_notifier.h"
#include "support/test_storage.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Holds the fakes and the container that uses them. The order of the members matters: they are
// destroyed from the last to the first, so the subscription ends before the list it appends to,
// and the container goes before the storage, API and workers it was built on.
struct Fixture
{
    TestStorage storage;
    FakeRangeApi range;
    std::shared_ptr<CountingWorkerRunner> workers = std::make_shared<CountingWorkerRunner>();
    std::unique_ptr<ProviderContainer> container;
    // Keeps the whole sequence of progress values, so a test can look for one that was replaced
    // long ago.
    QList<BreachCheckProgress> progress;
    ProviderSubscription progressWatch;

    // Pass nullopt for a vault that is not loaded.
    explicit Fixture(std::optional<ServerVaultStateLoaded> vault)
    {
        // Points the look-ups at the fake API before the container exists, so nothing can read
        // another address first.
        awaitTask(storage.storage->saveBreachRangeApiUrl(range.baseUrl()));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(storage.storage), workerRunnerProvider.overrideWithValue(workers),
            clockProvider.overrideWithValue(std::make_shared<FakeClock>()), seededServerVaultNotifier(std::move(vault)),
            vaultStoreProvider.overrideWith(makeServerVaultStore)});
        // The callback captures this, so a fixture has to stay where it was constructed.
        progressWatch = container->listen(breachCheckProgressProvider,
                                          [this](const BreachCheckProgress &p) { progress << p; });
    }

    PasswordHealthNotifier &notifier() { return container->read(passwordHealthProvider.notifier); }
    // The first call triggers the computation; later ones return the kept report, or wait for the
    // one being computed.
    VaultHealthReport report() { return awaitTask(container->future(passwordHealthProvider)); }
    ServerVaultNotifier &vault() { return container->read(serverVaultNotifierProvider.notifier); }
};

} // namespace

// The report's life: computed on a worker at the first watch, kept, refreshed, and the breach check.
class TestPasswordHealthNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstWatchComputesOnAWorkerAndKeepsTheReport()
    {
        Fixture f(loadedVault({loginItem("a", "weak"), loginItem("b", "Strong-Pass-42")}));
        const VaultHealthReport first = f.report();
        QCOMPARE(first.totalLogins, 2);
        QCOMPARE(itemIds(first.weakItems()), QStringList{"a"});
        // The number of worker runs tells a kept report from one computed again, which the
        // contents alone could not, as both would be equal.
        QCOMPARE(f.workers->runs(), 1);

        // A vault change does not recompute it; a refresh does.
        Q_EMIT f.container->read(vaultStoreProvider).changed();
        QCOMPARE(f.report().totalLogins, 2);
        QCOMPARE(f.workers->runs(), 1);
        awaitTask(f.notifier().refresh());
        QCOMPARE(f.workers->runs(), 2);
    }

    // Without a loaded vault the report is empty rather than an error, and its score is 100
    // because there are no logins to divide by.
    void vaultNotLoadedGivesTheEmptyReport()
    {
        Fixture f(std::nullopt);
        const VaultHealthReport report = f.report();
        QCOMPARE(report.totalLogins, 0);
        QCOMPARE(report.score(), 100);
        awaitTask(f.notifier().checkCompromised());
        // No passwords, so the check must not contact the API at all.
        QVERIFY(f.range.requests().isEmpty());
        QCOMPARE(f.report().totalLogins, 0);
    }

    // Five logins share four distinct passwords, so four requests are expected. "a" and "c" use
    // the same one, and both must be marked from a single answer.
    void breachCheckAsksOncePerDistinctPassword()
    {
        Fixture f(
            loadedVault({loginItem("a", "pwned-Pass-1"), loginItem("b", "clean-Pass-2"), loginItem("c", "pwned-Pass-1"),
                         loginItem("d", "padded-Pass-3"), loginItem("e", "lower-Pass-4")}));
        f.range.add("pwned-Pass-1", 42);
        // A count of 0 is padding, so "d" must not show up among the findings.
        f.range.add("padded-Pass-3", 0);
        f.range.add("lower-Pass-4", 7, true);
        // 100 - 25*2/5 = 90: only the reuse of "a" and "c" costs anything so far.
        QCOMPARE(f.report().score(), 90); // 2 reused of 5, not yet checked
        awaitTask(f.notifier().checkCompromised());

        QCOMPARE(f.range.requests().size(), 4);
        for (const TestHttpRequest &request : f.range.requests()) {
            QVERIFY(request.path.startsWith("/range/"));
            // "/range/" has 7 characters and the hash prefix 5. No more of the hash than that may
            // leave the device.
            QCOMPARE(request.path.size(), 12);
            QCOMPARE(request.path.mid(7), request.path.mid(7).toUpper());
            QCOMPARE(request.header("add-padding"), QByteArray("true"));
            // The range API is a separate service, so the user's sign-in token must not be sent to
            // it.
            QVERIFY(request.header("authorization").isEmpty());
        }
        // The look-ups start in the order of the logins, so the password of "a" is asked about
        // first.
        QCOMPARE(f.range.requests().first().path, "/range/" + FakeRangeApi::digest("pwned-Pass-1").left(5));
        const VaultHealthReport checked = f.report();
        QVERIFY(checked.compromisedChecked);
        QCOMPARE(itemIds(checked.compromisedItems()), (QStringList{"a", "c", "e"}));
        // The breach part now counts: 100 - 10 - 21 = 69.
        QCOMPARE(checked.score(), 69); // 100 - 25*2/5 - 35*3/5
        // Progress goes back to its default value at the end, yet the full count of 4 out of 4
        // must have been published before that.
        QCOMPARE(f.progress.last(), BreachCheckProgress{});
        QVERIFY(f.progress.contains(BreachCheckProgress{true, 4, 4}));

        // A refresh drops the breach results.
        awaitTask(f.notifier().refresh());
        QVERIFY(!f.report().compromisedChecked);
        QCOMPARE(f.report().compromisedCount(), 0);
    }

    // Two kinds of server failure are each counted, and neither stops the other look-ups: the
    // finding for "a" is kept. With any failure the check is not marked as done, so the score
    // leaves out the breach part.
    void failedLookupsAreCountedAndLeaveTheCheckIncomplete()
    {
        Fixture f(loadedVault(
            {loginItem("a", "pwned-Pass-1"), loginItem("b", "broken-Pass-2"), loginItem("c", "broken-Pass-3")}));
        f.range.add("pwned-Pass-1", 3);
        f.range.failFor("broken-Pass-2");
        f.range.failFor("broken-Pass-3", 404);
        f.report();
        awaitTask(f.notifier().checkCompromised());
        const VaultHealthReport report = f.report();
        QVERIFY(!report.compromisedChecked);
        QCOMPARE(report.failedLookups, 2);
        QCOMPARE(itemIds(report.compromisedItems()), QStringList{"a"});
    }

    void unreachableRangeApiFailsEveryLookup()
    {
        Fixture f(loadedVault({loginItem("a", "one-Pass-1"), loginItem("b", "two-Pass-2")}));
        // Replaces the address saved by the constructor with a local port where nothing is
        // expected to listen, so the connection itself fails and no HTTP answer arrives. It has to
        // be stored before the check starts.
        awaitTask(f.storage.storage->saveBreachRangeApiUrl("http://127.0.0.1:1"));
        f.report();
        awaitTask(f.notifier().checkCompromised());
        QCOMPARE(f.report().failedLookups, 2);
        QVERIFY(!f.report().compromisedChecked);
    }

    // Each of the 20 passwords is different, so none of the look-ups is merged with another.
    void atMostSixLookupsInFlight()
    {
        QList<VaultItem> items;
        for (int i = 0; i < 20; ++i)
            items.append(loginItem(QString::number(i), QStringLiteral("distinct-Pass-%1").arg(i)));
        Fixture f(loadedVault(items));
        // Answers held back for 100 ms keep requests open long enough to overlap; with instant
        // answers the limit might never be reached.
        f.range.setDelayMs(100);
        f.report();
        awaitTask(f.notifier().checkCompromised());
        QCOMPARE(f.range.requests().size(), 20);
        // An exact match checks both sides: no more than six at once, and not fewer, as a check
        // running one by one would show.
        QCOMPARE(f.range.maxInFlight(), 6);
        QVERIFY(f.report().compromisedChecked);
    }

    // Ends the session in the middle of a breach check. The check still holds results for the old
    // passwords and must not write them over the emptied report when it finishes.
    void lockDropsTheReportAndPublishesNothingLate()
    {
        Fixture f(loadedVault({loginItem("a", "weak"), loginItem("b", "other-Pass-1")}));
        // Long enough for the reset below to happen while look-ups are still waiting for their
        // answers.
        f.range.setDelayMs(300);
        QCOMPARE(f.report().totalLogins, 2);
        // Keeps the report watched throughout, as an open page would.
        ProviderSubscription watch = f.container->listen(passwordHealthProvider, [](auto) {});
        auto checking = f.notifier().checkCompromised();
        // Waits until a request has reached the server. The reset would otherwise come before the
        // check had really begun and the test would prove nothing.
        QTRY_VERIFY(!f.range.requests().isEmpty());
        f.vault().reset();
        QCOMPARE(f.report().totalLogins, 0);
        // The report is empty already; waiting for the old check to end and looking again shows
        // that it published nothing afterwards.
        awaitTask(std::move(checking));
        QCOMPARE(f.report().totalLogins, 0);
        QVERIFY(!f.report().compromisedChecked);
        QCOMPARE(f.container->read(breachCheckProgressProvider), BreachCheckProgress{});
    }

    // The report holds decrypted passwords: the end of the session of the vault in use drops it,
    // the local vault's lock too, and after a change of mode the session of the vault now in use.
    void sessionEndOfTheVaultInUseDropsTheReport_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("modeChanged");
        QTest::newRow("local vault locked") << true << false;
        QTest::newRow("local vault locked after a change of mode") << true << true;
        QTest::newRow("server vault locked after a change of mode") << false << true;
    }
    // Uses fake stores whose session can be ended on demand. When the mode changes, the notifier
    // has to follow the new store: still listening to the first one, it would miss the end of the
    // session and keep the passwords.
    void sessionEndOfTheVaultInUseDropsTheReport()
    {
        QFETCH(bool, local);
        QFETCH(bool, modeChanged);
        TestStorage storage;
        // A change of mode builds the store provider again: the first build is the vault of the
        // other mode, the next one the vault whose session ends.
        auto before = std::make_shared<FakeVaultStore>();
        auto inUse = std::make_shared<FakeVaultStore>();
        // After a change of mode the earlier store is of the opposite kind to the one in use.
        // Without a change it is never handed out.
        before->withServerActions = modeChanged ? local : !local;
        inUse->withServerActions = !local;
        for (FakeVaultStore *store : {before.get(), inUse.get()})
            store->items = {loginItem("a", "weak"), loginItem("b", "other-Pass-1")};
        // Each build of the store provider takes the next entry, so the list must hold exactly as
        // many stores as there are builds. One build too many would take from an empty list.
        auto stores = std::make_shared<QList<std::shared_ptr<VaultStore>>>(
            modeChanged ? QList<std::shared_ptr<VaultStore>>{before, inUse}
                        : QList<std::shared_ptr<VaultStore>>{inUse});
        ProviderContainer container(
            std::vector<Override>{secureStorageProvider.overrideWithValue(storage.storage),
                                  workerRunnerProvider.overrideWithValue(std::make_shared<CountingWorkerRunner>()),
                                  clockProvider.overrideWithValue(std::make_shared<FakeClock>()),
                                  vaultStoreProvider.overrideWith([stores](Ref &) { return stores->takeFirst(); })});
        // Computes the report over the first store, so that there is something to drop.
        QCOMPARE(awaitTask(container.future(passwordHealthProvider)).totalLogins, 2);
        if (modeChanged) {
            container.invalidate(vaultStoreProvider);
            // This read also makes the rebuild happen, so the second store is in place before its
            // session ends.
            QCOMPARE(&container.read(vaultStoreProvider), static_cast<VaultStore *>(inUse.get()));
        }

        inUse->endSession();
        QCOMPARE(awaitTask(container.future(passwordHealthProvider)).totalLogins, 0);
    }

    // In local vault mode the report judges the local vault, every page of it, by the same
    // rules, and the breach check asks about its passwords; its lock drops the report.
    void localVaultModeJudgesTheLocalVault()
    {
        FakeRangeApi range;
        range.add("Pwned-Pass-77", 9);
        LocalTestEnv env;
        // Selects the local vault and is set before anything reads the mode.
        env.preferences->setValue(QStringLiteral("sv_vault_mode"), QStringLiteral("standalone"));
        awaitTask(env.storage->saveBreachRangeApiUrl(range.baseUrl()));
        awaitTask(env.auth().createVault(QStringLiteral("correct horse")));
        // Saves a login with the given password and expiry in place of those of the test item.
        const auto login = [&](const QString &name, const QString &password,
                               std::optional<QDateTime> expiresAt = std::nullopt) {
            VaultItem item = standaloneTestItem(name);
            item.login->password = password;
            item.login->passwordExpiresAt = expiresAt;
            awaitTask(env.store().store(item));
        };
        // Saved first, so that after a new unlock they are on the second page.
        login("weak", "abc");
        login("first", "Shared-Pass-42");
        login("second", "Shared-Pass-42");
        login("pwned", "Pwned-Pass-77");
        login("empty", QString());
        login("expired", "Lone-Strong-Pass-91", QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
        {
            // Bulk writing lasts as long as this object lives, so the inner block ends it before
            // the vault is locked.
            const auto bulk = env.store().bulkWrites();
            for (int i = 0; i < LocalVaultNotifier::kPageSize; ++i)
                awaitTask(
                    env.store().store(standaloneTestItem(QStringLiteral("note %1").arg(i), CipherType::SecureNote)));
        }
        // Locking and signing in again leaves only the first page loaded. The notes were saved
        // last and fill it, so a report made from the loaded items alone would find no logins.
        env.vault().lock();
        awaitTask(env.auth().login(QStringLiteral("correct horse")));
        QVERIFY(env.loaded().hasMore);
        // The mode is loaded asynchronously; waiting for it keeps the report from being built
        // before the local vault is chosen.
        awaitTask(env.container->future(vaultModeProvider));

        const auto names = [](const QList<PasswordHealthItem> &items) {
            QStringList out;
            for (const PasswordHealthItem &i : items)
                out << i.item.name;
            // Sorted, so the checks do not depend on the order in which pages are read.
            out.sort();
            return out;
        };
        PasswordHealthNotifier &health = env.container->read(passwordHealthProvider.notifier);
        VaultHealthReport report = awaitTask(env.container->future(passwordHealthProvider));
        // Six logins were saved, and the one with the empty password is left out, as are all the
        // notes.
        QCOMPARE(report.totalLogins, 5);
        QCOMPARE(names(report.weakItems()), QStringList{"weak"});
        QCOMPARE(names(report.reusedItems()), (QStringList{"first", "second"}));
        QCOMPARE(names(report.expiredItems()), QStringList{"expired"});
        awaitTask(health.checkCompromised());
        report = awaitTask(env.container->future(passwordHealthProvider));
        QVERIFY(report.compromisedChecked);
        QCOMPARE(names(report.compromisedItems()), QStringList{"pwned"});
        // Five judged logins, two of which share a password.
        QCOMPARE(range.requests().size(), 4); // one per distinct password

        env.vault().lock();
        QCOMPARE(awaitTask(env.container->future(passwordHealthProvider)).totalLogins, 0);
    }
};

OLVARIN_TEST_GUILESS(TestPasswordHealthNotifier)
#include "tst_password_health_notifier.moc"
