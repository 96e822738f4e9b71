#include "features/server_vault/domain/server_vault_state.h"
#include "features/server_vault/domain/server_vault_state_statistics.h"
#include "features/vault/domain/vault_statistics.h"
#include "support/vault_items.h"

#include "bench_size.h"
#include "core_benchmark_main.h"

#include <QCoreApplication>

#include <optional>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Logins and notes (OLVARIN_BENCH_ITEMS of them) spread over 200 folders and 50 tags, as the
// statistics page counts them: by type, folder, tag, age and what the items hold.
ServerVaultStateLoaded bigVault()
{
    QList<VaultItem> items;
    items.reserve(benchItems());
    for (int i = 0; i < benchItems(); ++i) {
        VaultItem item = i % 4 == 0 ? noteItem(QStringLiteral("id-%1").arg(i))
                                    : loginItem(QStringLiteral("id-%1").arg(i), QStringLiteral("Pass-%1").arg(i),
                                                QStringLiteral("user%1").arg(i),
                                                {QStringLiteral("https://s%1.example.com").arg(i)});
        if (i % 3)
            item.folderId = QStringLiteral("folder-%1").arg(i % 200);
        item.tags = {QStringLiteral("tag-%1").arg(i % 50)};
        item.favorite = i % 9 == 0;
        item.revisionDate = kNow.addDays(-(i % 120));
        items.append(item);
    }
    return loadedVault(items);
}

// One computation of the page's figures from a loaded vault; it runs on a worker after a change
// of the vault state while the page is shown.
void statistics(benchmark::State &bench)
{
    const ServerVaultStateLoaded vault = bigVault();
    for (auto _ : bench) {
        const VaultStatistics stats = VaultStatistics::fromSnapshot(statisticsSnapshotOf(vault), kNow);
        benchmark::DoNotOptimize(stats.totalActive);
    }
    bench.SetLabel(std::to_string(benchItems()) + " items");
}
BENCHMARK(statistics)->Unit(benchmark::kMillisecond);

// What the UI thread does per change of the vault while the page is shown: the snapshot the
// worker counts from. Argument 0: a change that keeps the item list (more items decrypted);
// 1: one with a new item list, whose derived lists nobody read yet.
void statisticsSnapshot(benchmark::State &bench)
{
    const ServerVaultStateLoaded vault = bigVault();
    double progress = 0;
    std::optional<ServerVaultStateLoaded> changed; // freed outside the timing, like the state itself
    for (auto _ : bench) {
        bench.PauseTiming();
        changed.reset();
        ServerVaultStateLoaded::Changes changes{.decryptProgress = progress};
        if (bench.range(0)) {
            QList<VaultItemShell> shells = vault.shells();
            shells.first().favorite = !shells.first().favorite;
            changes.shells = shells;
        }
        changed.emplace(vault.copyWith(changes));
        progress = progress > 0.5 ? 0 : progress + 0.01;
        bench.ResumeTiming();
        const VaultStatisticsSnapshot snapshot = statisticsSnapshotOf(*changed);
        benchmark::DoNotOptimize(snapshot.decryptProgress);
    }
    bench.SetLabel(std::to_string(benchItems()) + " items");
}
// Few iterations: each makes a new state, outside the timing but not for free.
BENCHMARK(statisticsSnapshot)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

OLVARIN_CORE_BENCHMARK_MAIN()
