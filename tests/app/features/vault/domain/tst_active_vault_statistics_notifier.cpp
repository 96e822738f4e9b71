#include "features/vault/domain/active_vault_statistics_notifier.h"

#include "features/server_vault/domain/server_vault_notifier.h"
#include "foundation/worker/worker_runner.h"
#include "support/held_worker_runner.h"
#include "support/test_storage.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// The vault notifier with a state the test sets, as syncs, decryption and locks would.
struct SteeredServerVaultNotifier : ServerVaultNotifier
{
    ServerVaultState build() override
    {
        ServerVaultNotifier::build();
        return ServerVaultStateInitial{};
    }
    void publish(ServerVaultState state) { setState(std::move(state)); }
};

ServerVaultStateLoaded vaultOfNotes(int count)
{
    QList<VaultItem> items;
    for (int i = 0; i < count; ++i)
        items << noteItem(QStringLiteral("n%1").arg(i));
    return loadedVault(items);
}

struct StatisticsCountFixture
{
    TestStorage storage;
    std::shared_ptr<HeldWorkerRunner> workers = std::make_shared<HeldWorkerRunner>();
    std::shared_ptr<SteeredServerVaultNotifier> vault = std::make_shared<SteeredServerVaultNotifier>();
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription watch;

    StatisticsCountFixture()
        : container(storage.container({serverVaultNotifierProvider.overrideWith([this](Ref &) { return vault; }),
                                       workerRunnerProvider.overrideWithValue(workers)})),
          watch(container->listen(activeVaultStatisticsProvider, [](const auto &) {}))
    {
    }

    ActiveVaultStatistics shown() const { return container->read(activeVaultStatisticsProvider); }
    int shownTotal() const { return shown().figures ? shown().figures->totalActive : -1; }
    // Lets every count that can start or publish do so.
    static void settle() { QTest::qWait(20); }
};

} // namespace

// The statistics figures are counted on a worker, one count at a time, and the newest vault is
// always counted last.
class TestActiveVaultStatisticsNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesDuringACountLeadToOneMoreCount()
    {
        StatisticsCountFixture f;
        QVERIFY(!f.shown().vaultLoaded);
        f.vault->publish(vaultOfNotes(1));
        QVERIFY(f.shown().vaultLoaded);
        QVERIFY(!f.shown().figures); // loading: nothing counted yet
        QTRY_COMPARE(f.workers->heldCount(), 1);

        f.vault->publish(vaultOfNotes(2));
        f.vault->publish(vaultOfNotes(3));
        f.settle();
        QCOMPARE(f.workers->started(), 1); // the changes wait for the running count

        f.workers->runHeld();
        QTRY_COMPARE(f.workers->started(), 2);
        // An older vault's figures show while the newest is counted: a vault that keeps changing
        // (a long decryption) still shows figures that grow, not a busy page to its end.
        QCOMPARE(f.shownTotal(), 1);
        f.workers->runHeld();
        QTRY_COMPARE(f.shownTotal(), 3);
        f.settle();
        QCOMPARE(f.workers->started(), 2);

        // Later figures replace earlier ones only when counted; until then the last stay shown.
        f.vault->publish(vaultOfNotes(4));
        QTRY_COMPARE(f.workers->heldCount(), 1);
        QCOMPARE(f.shownTotal(), 3);
        f.workers->runHeld();
        QTRY_COMPARE(f.shownTotal(), 4);
    }

    void lockDropsFiguresAndTheRunningCount()
    {
        StatisticsCountFixture f;
        f.vault->publish(vaultOfNotes(1));
        QTRY_COMPARE(f.workers->heldCount(), 1);
        f.workers->runHeld();
        QTRY_COMPARE(f.shownTotal(), 1);

        f.vault->publish(vaultOfNotes(2));
        QTRY_COMPARE(f.workers->heldCount(), 1);
        f.vault->publish(ServerVaultStateInitial{});
        QVERIFY(!f.shown().vaultLoaded);
        QVERIFY(!f.shown().figures);
        f.workers->runHeld();
        f.settle();
        QVERIFY(!f.shown().figures); // counted before the lock: dropped
        QCOMPARE(f.workers->started(), 2);

        // Unlocked again while a count from before the lock still runs: only the new vault shows.
        f.vault->publish(vaultOfNotes(5));
        QTRY_COMPARE(f.workers->heldCount(), 1);
        f.vault->publish(ServerVaultStateInitial{});
        f.vault->publish(vaultOfNotes(6));
        f.workers->runHeld();
        QTRY_COMPARE(f.workers->heldCount(), 1);
        QVERIFY(!f.shown().figures);
        f.workers->runHeld();
        QTRY_COMPARE(f.shownTotal(), 6);
    }
};

OLVARIN_TEST(TestActiveVaultStatisticsNotifier)
#include "tst_active_vault_statistics_notifier.moc"
