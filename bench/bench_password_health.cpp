/*
 * Times two separate parts of the password health feature. The first builds a loaded vault in
 * memory and repeatedly turns its logins into a report, without any network. The second sends a
 * list of distinct passwords through the breach client to a local range API with a fixed delay, so
 * its time depends largely on how many requests run at once.
 */
#include "features/password_health/data/breach_range_client.h"
#include "features/password_health/domain/password_analysis.h"
#include "support/await_task.h"
#include "support/fake_range_api.h"
#include "support/vault_items.h"

#include "bench_size.h"
#include "core_benchmark_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Both the expiry dates of the items and the report use this fixed instant, so the same logins
// count as expired on whatever day the benchmark runs.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// 10,000 logins (OLVARIN_BENCH_ITEMS sets another count): a third weak, every tenth sharing a password, every seventh expired.
ServerVaultStateLoaded bigVault()
{
    QList<VaultItem> items;
    for (int i = 0; i < benchItems(); ++i) {
        // The first match wins, so item 30 gets a shared password and not a weak one. i % 100
        // leaves ten shared passwords, 0 to 90 in tens: of 10,000 items, 1,000 share them, 100 to
        // each.
        const QString password = i % 10 == 0  ? QStringLiteral("Shared-Pass-%1").arg(i % 100)
                                 : i % 3 == 0 ? QStringLiteral("weak%1").arg(i)
                                              : QStringLiteral("Strong-Pass-%1-xyz").arg(i);
        VaultItem item = loginItem(QStringLiteral("id-%1").arg(i), password,
                                   QStringLiteral("user%1@example.com").arg(i),
                                   {QStringLiteral("https://service%1.example.com").arg(i)},
                                   i % 7 == 0 ? std::optional<QDateTime>(kNow.addDays(-1)) : std::nullopt);
        items.append(item);
    }
    return loadedVault(items);
}

// The worker's part of a report: weak, reused, expired and the score, from the vault state.
void healthReport10k(benchmark::State &bench)
{
    const ServerVaultState vault = bigVault();
    for (auto _ : bench) {
        // Analysing the logins is inside the loop and so part of the time; building the vault is
        // not.
        const VaultHealthReport report = buildHealthReport(analysedLogins(std::get<ServerVaultStateLoaded>(vault).items()), kNow);
        benchmark::DoNotOptimize(report.score());
    }
}
BENCHMARK(healthReport10k)->Unit(benchmark::kMillisecond);

// Breach look-ups of distinct passwords against a local range API answering in 20 ms.
void breachCheck(benchmark::State &bench)
{
    const int passwords = int(bench.range(0));
    const int inFlight = int(bench.range(1));
    QStringList list;
    for (int i = 0; i < passwords; ++i)
        list << QStringLiteral("distinct-Pass-%1").arg(i);
    for (auto _ : bench) {
        FakeRangeApi range;
        range.setDelayMs(20);
        BreachRangeClient client(range.baseUrl(), inFlight);
        const BreachFindings findings = awaitTask(client.check(list), 120000);
        if (findings.failedLookups != 0)
            bench.SkipWithError("look-ups failed");
    }
}
// Mostly waiting, which CPU time would miss, hence real time. At one request per password, 1000
// with 6 in flight wait about 3.3 s (167 rounds of 20 ms), and 100 one by one wait 2 s.
BENCHMARK(breachCheck)->Args({1000, 6})->Args({100, 1})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

OLVARIN_CORE_BENCHMARK_MAIN()
