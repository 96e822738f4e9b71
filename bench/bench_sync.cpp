// Sync-to-first-list and background decryption of a generated 10,000-item vault served by the
// fake server, against the raw floor of the same work (JSON decoding and bare AES-CBC + HMAC).
//
// Run: build/bench/bench_sync [--benchmark_filter=...]

#include "core/crypto/batch_decrypt.h"
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/vault_crypto_service.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/cipher_item_decryption.h"
#include "features/server_vault/data/sync_response.h"
#include "features/server_vault/data/server_vault.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/allocator_tuning.h"
#include "platform/preferences/preferences_store.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_keychain.h"

#include "bench_cipher_strings.h"
#include "bench_server_services.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QCoroTask>

// The event loop runs until a task ends and sleeps while nothing is due, so that the UI thread's
// CPU time counts its own work only.
#include "support/await_task.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kItems = 10000;

struct Vault
{
    QByteArray masterKey;
    QByteArray userKey;
    QByteArray answer;
    // Every cipher string of the answer that the list view and the full view decrypt.
    QList<QByteArray> nameStrings;
    QList<QByteArray> fullStrings;
};

Vault makeVault()
{
    Vault v;
    v.masterKey = randomBytes(32);
    v.userKey = randomBytes(64);
    const SecureBytes enc = hkdfExpandSha256(v.masterKey, "enc", 32);
    const SecureBytes mac = hkdfExpandSha256(v.masterKey, "mac", 32);
    const QByteArray stretched = enc.toByteArray() + mac.toByteArray();

    QJsonArray ciphers;
    auto e = [&](const QString &plain, bool list) {
        const QString cs = encryptWith(v.userKey, plain.toUtf8());
        (list ? v.nameStrings : v.fullStrings).append(cs.toLatin1());
        if (list)
            v.fullStrings.append(cs.toLatin1());
        return cs;
    };
    for (int i = 0; i < kItems; ++i) {
        const int type = i % 5 + 1;
        QJsonObject c{{"id", QStringLiteral("item-%1").arg(i)},
                      {"type", type},
                      {"name", e(QStringLiteral("Item %1").arg(i), true)},
                      {"notes", e(QStringLiteral("Some notes for item %1").arg(i), false)},
                      {"revisionDate", "2024-06-01T12:00:00.000Z"},
                      {"favorite", i % 9 == 0},
                      {"tags", QJsonArray{"work"}}};
        if (type == 1) {
            c["login"] = QJsonObject{
                {"username", e(QStringLiteral("user%1@example.com").arg(i), false)},
                {"password", e(QStringLiteral("correct horse battery %1").arg(i), false)},
                {"uris", QJsonArray{QJsonObject{{"uri", e(QStringLiteral("https://site%1.example").arg(i), true)}},
                                    QJsonObject{{"uri", e(QStringLiteral("https://alt%1.example").arg(i), false)}}}}};
        } else if (type == 3) {
            c["card"] = QJsonObject{{"cardholderName", e("A Holder", false)},
                                    {"number", e("4111111111111111", false)},
                                    {"expMonth", e("12", false)},
                                    {"expYear", e("2030", false)},
                                    {"code", e("123", false)}};
        } else if (type == 4) {
            QJsonObject identity;
            for (const char *k :
                 {"firstName", "lastName", "email", "phone", "address1", "city", "postalCode", "country"})
                identity[k] = e(QStringLiteral("%1 %2").arg(QLatin1String(k)).arg(i), false);
            c["identity"] = identity;
        } else if (type == 5) {
            c["sshKey"] = QJsonObject{{"privateKey", e(QString(400, 'k'), false)},
                                      {"publicKey", e("ssh-ed25519 AAAA user@host", false)},
                                      {"keyFingerprint", e("SHA256:abcdef", false)}};
        }
        c["fields"] = QJsonArray{QJsonObject{{"type", 0}, {"name", e("Field", false)}, {"value", e("value", false)}},
                                 QJsonObject{{"type", 1}, {"name", e("PIN", false)}, {"value", e("1234", false)}}};
        ciphers.append(c);
    }
    QJsonObject profile{{"key", encryptWith(stretched, v.userKey)}, {"organizations", QJsonArray()}};
    QJsonObject answer{
        {"profile", profile}, {"folders", QJsonArray()}, {"collections", QJsonArray()}, {"ciphers", ciphers}};
    v.answer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return v;
}

const Vault &vault()
{
    static const Vault v = makeVault();
    return v;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One server vault over the fake server and a fresh cache, the vault's answer served.
struct Setup : BenchServerServices
{
    Setup() : BenchServerServices(vault().answer) {}
    std::unique_ptr<ServerVault> serverVault() { return newServerVault(vault().masterKey); }
};

void syncToFirstList(benchmark::State &state, bool afterOne)
{
    Setup setup;
    if (afterOne)
        awaitTask(setup.serverVault()->serverSync().sync());
    for (auto _ : state) {
        auto repo = setup.serverVault(); // empty caches: every name is decrypted
        std::optional<SyncResult> result = awaitTask(repo->serverSync().sync());
        // Dropping the server vault and the result is not timed: the list is already there.
        state.PauseTiming();
        if (result->shells.size() != kItems)
            state.SkipWithError("wrong number of shells");
        result.reset();
        repo.reset();
        state.ResumeTiming();
    }
    state.counters["items/s"] = benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate);
}

// The first sync of the process: every thread it uses touches its memory for the first time. It
// runs first and once; run on its own or after other benchmarks it measures a warm sync.
void BM_FirstSyncOfProcess(benchmark::State &state)
{
    syncToFirstList(state, false);
}

// Each repetition starts from a fresh setup: the first sync of a new cache file and a new
// server vault. The thread that reads the answers is the process's own, as in the app.
void BM_SyncToFirstList(benchmark::State &state)
{
    syncToFirstList(state, false);
}

// The same after one untimed sync, as every later sync of a running app: the state in which the
// floor's loop is measured.
void BM_SyncToFirstListAfterOne(benchmark::State &state)
{
    syncToFirstList(state, true);
}

// The floor of the list step: decoding the answer's JSON plus bare crypto of the names and first URIs.
void floorJsonParsePlusNameCrypto(const QByteArray &answer, const QList<QByteArray> &names, const QByteArray &key)
{
    benchmark::DoNotOptimize(QJsonDocument::fromJson(answer));
    rawDecrypt(names, key);
}

void BM_FloorJsonParsePlusNameCrypto(benchmark::State &state)
{
    for (auto _ : state)
        floorJsonParsePlusNameCrypto(vault().answer, vault().nameStrings, vault().userKey);
}

// The same floor in the state of the first sync of a process: a new process reads the inputs, then
// times the floor on a new thread, whose memory is all new to it.
constexpr char kColdFloorOption[] = "--cold-floor";

int runColdFloor(const QString &inputDir)
{
    QFile answerFile(inputDir + "/answer.json");
    QFile namesFile(inputDir + "/names.bin");
    if (!answerFile.open(QIODevice::ReadOnly) || !namesFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray answer = answerFile.readAll();
    QDataStream namesIn(&namesFile);
    QByteArray key;
    QList<QByteArray> names;
    namesIn >> key >> names;
    double ms = 0;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        floorJsonParsePlusNameCrypto(answer, names, key);
        ms = double(timer.nsecsElapsed()) / 1e6;
    });
    worker.join();
    std::printf("%f\n", ms);
    return 0;
}

void BM_FloorJsonParsePlusNameCryptoCold(benchmark::State &state)
{
    QTemporaryDir inputs;
    QFile answerFile(inputs.filePath("answer.json"));
    QFile namesFile(inputs.filePath("names.bin"));
    if (!answerFile.open(QIODevice::WriteOnly) || !namesFile.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the inputs");
        return;
    }
    answerFile.write(vault().answer);
    QDataStream namesOut(&namesFile);
    namesOut << vault().userKey << vault().nameStrings;
    answerFile.close();
    namesFile.close();
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {kColdFloorOption, inputs.path()});
        bool parsed = false;
        const double ms = child.waitForFinished(60000) && child.exitCode() == 0
                              ? child.readAllStandardOutput().trimmed().toDouble(&parsed)
                              : 0;
        if (!parsed) {
            state.SkipWithError("the child did not report");
            break;
        }
        state.SetIterationTime(ms / 1e3);
    }
}

// What writing fresh memory costs on this machine, once per page, and writing it again: the
// difference between a first sync and a later one.
void BM_FreshMemoryFirstTouch(benchmark::State &state)
{
    constexpr std::size_t kBytes = 64u << 20;
    const long page = sysconf(_SC_PAGESIZE);
    double againMs = 0;
    for (auto _ : state) {
        void *mapped = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("no memory");
            break;
        }
        auto *bytes = static_cast<volatile char *>(mapped);
        for (std::size_t at = 0; at < kBytes; at += std::size_t(page))
            bytes[at] = 1;
        state.PauseTiming();
        QElapsedTimer again;
        again.start();
        for (std::size_t at = 0; at < kBytes; at += std::size_t(page))
            bytes[at] = 2;
        againMs += double(again.nsecsElapsed()) / 1e6;
        munmap(mapped, kBytes);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(kBytes) / 1e6;
    state.counters["written_again_ms"] = againMs / double(state.iterations());
}

void BM_ParseRecords(benchmark::State &state)
{
    for (auto _ : state) {
        const QJsonObject o = QJsonDocument::fromJson(vault().answer).object();
        QList<QJsonObject> cipherObjects;
        benchmark::DoNotOptimize(SyncResponse::fromJson(o, cipherObjects));
        benchmark::DoNotOptimize(cipherObjects);
    }
}

void BM_CacheWrite(benchmark::State &state)
{
    Setup setup;
    const QString text = QString::fromUtf8(vault().answer);
    for (auto _ : state)
        awaitTask(setup.cache->saveRawSync(setup.cache->owner(), text));
    state.counters["MB"] = double(vault().answer.size()) / 1e6;
}

// Background decryption of every item after a sync; the UI thread keeps a 16 ms timer and the
// longest gap between its ticks is reported.
void BM_BackgroundDecrypt(benchmark::State &state)
{
    const int threads = int(state.range(0));
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    Setup setup;
    auto repo = setup.serverVault();
    const SyncResult result = awaitTask(repo->serverSync().sync());
    QStringList ids;
    for (const VaultItemShell &s : result.shells)
        ids << s.id;
    qint64 longestGapMs = 0;
    double longestApplyMs = 0;
    double longestApplyCpuMs = 0;
    double uiCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = setup.serverVault();
        awaitTask(fresh->serverSync().sync());
        QElapsedTimer sinceTick;
        QTimer ticker;
        // Precise, so that a late tick means a busy UI thread rather than timer slack.
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
        state.ResumeTiming();
        sinceTick.start();
        ticker.start();
        const double cpuStart = threadCpuMs();
        int reported = 0;
        QElapsedTimer chunkApply;
        double chunkCpuStart = 0;
        awaitTask(fresh->decryptor().backgroundDecryptBatch(
            ids, [&](const QString &, const std::shared_ptr<const VaultItem> &) {
                // The items of one chunk are reported in one go on the UI thread; its CPU time
                // tells our own work apart from time the loaded machine gave to other threads.
                if (reported % VaultDecryptor::kDecryptChunkSize == 0) {
                    chunkApply.start();
                    chunkCpuStart = threadCpuMs();
                }
                if (++reported % VaultDecryptor::kDecryptChunkSize == 0) {
                    longestApplyMs = std::max(longestApplyMs, double(chunkApply.nsecsElapsed()) / 1e6);
                    longestApplyCpuMs = std::max(longestApplyCpuMs, threadCpuMs() - chunkCpuStart);
                }
            }));
        uiCpuMs += threadCpuMs() - cpuStart;
        ticker.stop();
        // Dropping the server vault is not timed: every item is already reported.
        state.PauseTiming();
        if (reported != kItems)
            state.SkipWithError("not every item decrypted");
        fresh.reset();
        state.ResumeTiming();
    }
    state.counters["items/s"] = benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_timer_gap_ms"] = double(longestGapMs);
    state.counters["longest_chunk_apply_ms"] = longestApplyMs;
    state.counters["longest_chunk_apply_cpu_ms"] = longestApplyCpuMs;
    // The UI thread's whole share per chunk: applying, the worker hand-offs and the yield.
    const double chunks = double(state.iterations()) * (kItems / VaultDecryptor::kDecryptChunkSize);
    state.counters["ui_cpu_per_chunk_ms"] = uiCpuMs / chunks;
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

// One chunk's worker run: the full decryption of 50 items, for comparison with the UI thread's
// share per chunk.
void BM_ChunkWorker(benchmark::State &state)
{
    const QJsonArray all = QJsonDocument::fromJson(vault().answer).object().value("ciphers").toArray();
    QList<CipherItemRaw> chunk;
    for (int i = 0; i < VaultDecryptor::kDecryptChunkSize; ++i)
        chunk.append(CipherItemRaw::fromJson(all.at(i).toObject()));
    const SecureBytes enc = SecureBytes::fromByteArray(vault().userKey.left(32));
    const SecureBytes mac = SecureBytes::fromByteArray(vault().userKey.mid(32, 32));
    const OrgKeyMap orgKeys;
    for (auto _ : state) {
        BatchDecryptor decryptor(enc, mac, orgKeys);
        for (const CipherItemRaw &raw : chunk)
            benchmark::DoNotOptimize(decryptItem(raw, decryptor));
    }
}

void BM_FloorFullCrypto(benchmark::State &state)
{
    for (auto _ : state)
        rawDecrypt(vault().fullStrings, vault().userKey);
}

} // namespace

BENCHMARK(BM_FirstSyncOfProcess)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncToFirstList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncToFirstListAfterOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorJsonParsePlusNameCrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorJsonParsePlusNameCryptoCold)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshMemoryFirstTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundDecrypt)
    ->Arg(1)
    ->Arg(2)
    ->Arg(QThread::idealThreadCount())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ChunkWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorFullCrypto)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // As the app does: the sync's large blocks are reused rather than touched fresh every time.
    keepFreedMemoryForReuse();
    if (argc == 3 && std::strcmp(argv[1], kColdFloorOption) == 0)
        return runColdFloor(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
