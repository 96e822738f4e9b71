// One item's save in server mode against vaults of 1,000, 10,000 and 100,000 items: the whole
// save (record built, sent to the fake server, its row written into the offline store) and the
// longest stretch the UI thread's event loop did not come round meanwhile. Also the queued save
// of an unreachable server (the outbox row and the item's row).
//
// Run: build/bench/bench_offline_save [--benchmark_filter=...]

#include "core/crypto/crypto_primitives.h"
#include "support/await_task.h"

#include "bench_cipher_strings.h"
#include "bench_server_services.h"
#include "core_benchmark_main.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <QCoroTask>

namespace {

struct SaveVault
{
    QByteArray masterKey;
    QByteArray answer;
};

SaveVault makeSaveVault(int items)
{
    SaveVault v;
    v.masterKey = randomBytes(32);
    const QByteArray userKey = randomBytes(64);
    const SecureBytes enc = hkdfExpandSha256(v.masterKey, "enc", 32);
    const SecureBytes mac = hkdfExpandSha256(v.masterKey, "mac", 32);
    const QByteArray stretched = enc.toByteArray() + mac.toByteArray();
    const auto e = [&](const QString &plain) { return encryptWith(userKey, plain.toUtf8()); };
    QJsonArray ciphers;
    for (int i = 0; i < items; ++i) {
        ciphers.append(QJsonObject{
            {"id", QStringLiteral("item-%1").arg(i)},
            {"type", 1},
            {"name", e(QStringLiteral("Item %1").arg(i))},
            {"notes", e(QStringLiteral("Some notes for item %1").arg(i))},
            {"revisionDate", "2024-06-01T12:00:00.000Z"},
            {"login", QJsonObject{{"username", e(QStringLiteral("user%1@example.com").arg(i))},
                                  {"password", e(QStringLiteral("correct horse battery %1").arg(i))},
                                  {"uris", QJsonArray{QJsonObject{
                                               {"uri", e(QStringLiteral("https://site%1.example").arg(i))}}}}}},
            {"fields", QJsonArray{QJsonObject{{"type", 0}, {"name", e("Field")}, {"value", e("value")}}}}});
    }
    const QJsonObject profile{{"key", encryptWith(stretched, userKey)}, {"organizations", QJsonArray()}};
    const QJsonObject answer{
        {"profile", profile}, {"folders", QJsonArray()}, {"collections", QJsonArray()}, {"ciphers", ciphers}};
    v.answer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return v;
}

// A server vault over the fake server after one sync.
struct SaveSetup : BenchServerServices
{
    std::unique_ptr<ServerVault> vault;

    explicit SaveSetup(const SaveVault &saved) : BenchServerServices(saved.answer)
    {
        vault = newServerVault(saved.masterKey);
        awaitTask(vault->serverSync().sync(), 600000);
    }
};

void saveOneItem(benchmark::State &state, bool queued)
{
    const int items = int(state.range(0));
    SaveSetup setup(makeSaveVault(items));
    std::optional<VaultItem> item = awaitTask(
        setup.vault->decryptor().decryptFull(QStringLiteral("item-%1").arg(items / 2)));
    if (!item) {
        state.SkipWithError("item not decrypted");
        return;
    }
    if (queued)
        setup.server.onServer([](FakeVaultServer &s) { s.goDown(); });
    double longestUiMs = 0;
    double totalMs = 0;
    int saves = 0;
    for (auto _ : state) {
        item->name = QStringLiteral("Saved %1").arg(++saves);
        QElapsedTimer clock;
        clock.start();
        StallMeter meter;
        awaitTask(setup.vault->writer().saveItem(*item), 60000);
        longestUiMs = std::max(longestUiMs, meter.longestMs());
        totalMs += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["longest_ui_ms"] = longestUiMs;
    state.counters["total_ms"] = totalMs / double(std::max(saves, 1));
}

void BM_SaveOneItemOnline(benchmark::State &state)
{
    saveOneItem(state, false);
}

void BM_SaveOneItemQueued(benchmark::State &state)
{
    saveOneItem(state, true);
}

void atEachVaultSize(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// Twenty saves at each size, online and queued.
BENCHMARK(BM_SaveOneItemOnline)->Apply(atEachVaultSize);
BENCHMARK(BM_SaveOneItemQueued)->Apply(atEachVaultSize);

OLVARIN_CORE_BENCHMARK_MAIN()
