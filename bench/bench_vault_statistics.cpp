#include "features/vault/domain/vault_statistics.h"
#include "support/vault_items.h"

#include "bench_size.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Logins and notes (OLVARIN_BENCH_ITEMS of them) spread over 200 folders and 50 tags, as the
// statistics page counts them: by type, folder, tag, age and what the items hold.
VaultStateLoaded bigVault()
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

// One computation of the page's figures from a loaded vault; it runs again on every change of
// the vault state while the page is shown.
void statistics(benchmark::State &bench)
{
    const VaultStateLoaded vault = bigVault();
    for (auto _ : bench) {
        const VaultStatistics stats = VaultStatistics::fromState(vault, kNow);
        benchmark::DoNotOptimize(stats.totalActive);
    }
    bench.SetLabel(std::to_string(benchItems()) + " items");
}
BENCHMARK(statistics)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
