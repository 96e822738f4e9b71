// One item's save in server mode against vaults of 1,000, 10,000 and 100,000 items: the whole
// save (record built, sent to the fake server, its row written into the offline store) and the
// longest stretch the UI thread's event loop did not come round meanwhile. Also the queued save
// of an unreachable server (the outbox row and the item's row).
//
// Run: build/bench/bench_offline_save [--benchmark_filter=...]

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "core/storage/vault_cache_service.h"
#include "core/config/server_config.h"
#include "features/vault/data/server_vault_repository.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_keychain.h"

#include "bench_cipher_strings.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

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

WorkerRunner &saveAnswerWorkers()
{
    static auto *const runner = new DedicatedThreadWorkerRunner;
    return *runner;
}

// A repository over the fake server (answering from a thread of its own) after one sync.
struct SaveSetup
{
    QTemporaryDir home;
    ThreadedFakeVaultServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<SecureStorageService> storage;
    std::shared_ptr<DbCryptoService> dbCrypto;
    std::unique_ptr<VaultCacheService> cache;
    VaultCryptoService crypto;
    ThreadPoolWorkerRunner workers;
    std::optional<ServerConfig> config;
    std::unique_ptr<ServerVaultRepository> repository;

    explicit SaveSetup(int items)
    {
        const SaveVault vault = makeSaveVault(items);
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        server.start();
        server.onServer([answer = vault.answer](FakeVaultServer &s) { s.setSyncAnswer(answer); });
        storage = std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(home.filePath("prefs.ini")),
                                                         keychain);
        awaitTask(storage->saveTokens("access-0", "refresh-0"));
        dbCrypto = awaitTask(buildDbCryptoService(*storage));
        cache = std::make_unique<VaultCacheService>(*dbCrypto);
        config = ServerConfig(server.baseUrl(), std::nullopt);
        crypto.setMasterKey(SecureBytes::fromByteArray(vault.masterKey));
        repository = std::make_unique<ServerVaultRepository>([this] { return config; }, *storage, crypto, *cache,
                                                             workers, saveAnswerWorkers());
        awaitTask(repository->sync(), 600000);
    }
};

void saveOneItem(benchmark::State &state, bool queued)
{
    const int items = int(state.range(0));
    SaveSetup setup(items);
    std::optional<VaultItem> item = awaitTask(setup.repository->decryptFull(QStringLiteral("item-%1").arg(items / 2)));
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
        awaitTask(setup.repository->saveCipher(*item), 60000);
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

} // namespace

BENCHMARK(BM_SaveOneItemOnline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveOneItemQueued)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
