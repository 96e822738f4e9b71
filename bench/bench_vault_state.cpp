/*
 * Times two reads of one large in-memory vault: a text search through its list, and the statistics
 * counted from a snapshot of it. Each benchmark builds the vault before its loop, so that work
 * stays out of the measured time.
 */
#include "features/server_vault/domain/server_vault_state.h"
#include "features/server_vault/domain/server_vault_state_statistics.h"
#include "features/vault/domain/vault_statistics.h"

#include "bench_size.h"

#include <benchmark/benchmark.h>

namespace {

ServerVaultStateLoaded bigVault()
{
    QList<VaultItemShell> shells;
    QList<VaultFolder> folders;
    for (int f = 0; f < 40; ++f)
        folders.append({QStringLiteral("f%1").arg(f), QStringLiteral("Folder %1").arg(f)});
    ServerVaultStateLoaded state({}, folders, {}, false, 0, nullptr);
    QHash<QString, VaultItem> items;
    for (int i = 0; i < benchItems(); ++i) {
        VaultItemShell s;
        s.id = QStringLiteral("id-%1").arg(i);
        s.name = QStringLiteral("Account Number %1 at Example Service").arg(i);
        // Stays within the folder ids made above, f0 to f39: item 83 goes to f3.
        s.folderId = QStringLiteral("f%1").arg(i % 40);
        s.firstUri = QStringLiteral("https://service%1.example.com/login").arg(i);
        s.revisionDate = QDateTime::currentDateTimeUtc().addDays(-(i % 120));
        s.tags = {QStringLiteral("tag%1").arg(i % 25)};
        shells.append(s);
        VaultItem item;
        item.id = s.id;
        item.name = s.name;
        item.notes = QStringLiteral("some notes");
        // The dereference relies on firstUri having been set above.
        item.login = LoginDetails{.username = QStringLiteral("user%1").arg(i), .uris = {*s.firstUri}};
        items.insert(item.id, item);
    }
    return state.copyWith({.shells = shells, .fullItems = items});
}

void filteredShellsSearch(benchmark::State &bench)
{
    const ServerVaultStateLoaded base = bigVault();
    // Even runs search "user99", which occurs only in the full items' usernames; odd ones
    // "SERVICE1", whose case differs from the URIs'.
    int n = 0;
    for (auto _ : bench) {
        // A new search per keystroke, as the page's list asks for one.
        const VaultFilter typed{.searchQuery = (n++ % 2) ? QString("SERVICE1") : QString("user99")};
        benchmark::DoNotOptimize(base.searchFor(typed)->filteredShells().size());
    }
}
BENCHMARK(filteredShellsSearch)->Unit(benchmark::kMillisecond);

void statisticsFromState(benchmark::State &bench)
{
    const ServerVaultStateLoaded state = bigVault();
    // The snapshot is taken inside the loop, so its cost counts along with the counting.
    for (auto _ : bench)
        benchmark::DoNotOptimize(
            VaultStatistics::fromSnapshot(statisticsSnapshotOf(state), QDateTime::currentDateTimeUtc()).totalActive);
}
BENCHMARK(statisticsFromState)->Unit(benchmark::kMillisecond);

} // namespace

// This main makes no QCoreApplication, so the code timed here runs without one.
BENCHMARK_MAIN();
