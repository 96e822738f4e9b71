// Local vault with 10,000 items (OLVARIN_BENCH_ITEMS sets another count): unlock (after key derivation) up to the first page, the cost
// of reading and opening those 200 records alone, and a search over every item (the first one also lower-cases any text not prepared before).
#include "../tests/support/await_task.h"
#include "../tests/support/test_storage.h"
#include "bench_size.h"
#include "core_benchmark_main.h"
#include "stall_meter.h"

#include "features/export/data/export_save_dialog.h"
#include "features/export/data/vault_export_service.h"
#include "features/export/domain/vault_export_items.h"
#include "features/local_vault/data/local_crypto.h"
#include "features/local_vault/data/local_item_codec.h"
#include "features/local_vault/data/local_vault_db.h"
#include "features/local_vault/domain/local_page_view.h"
#include "features/local_vault/domain/local_vault_notifier.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "foundation/worker/worker_runner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <optional>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const int kItems = benchItems();

struct Fixture
{
    Fixture()
        : dir(QStringLiteral("/dev/shm/olvarin-bench-XXXXXX")),
          db(std::make_shared<LocalVaultDb>(dir.filePath("standalone_vault.db"))),
          container(std::vector<Override>{
              localVaultDbProvider.overrideWithValue(db), secureStorageProvider.overrideWithValue(storage.storage),
              vaultModeProvider.overrideWithValue(std::optional<VaultMode>(VaultMode::Local))})
    {
        awaitTask(container.future(vaultModeProvider)); // exports go to the local vault
        LocalCrypto &crypto = container.read(localCryptoProvider);
        awaitTask(crypto.deriveKeys(QStringLiteral("bench password"), LocalCrypto::generateSaltHex()), 60000);
        awaitTask(db->countItems()); // creates the schema
        awaitTask(db->close());
        // Bulk fill in one transaction; the application writes one item per transaction.
        sqlite3 *raw = nullptr;
        sqlite3_open(db->dbPath().toUtf8().constData(), &raw);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO items (id, enc_json, updated_at, type, folder_id, favorite, name_lower, "
                           "meta_ready) VALUES (?, ?, ?, 0, NULL, 0, NULL, 1)",
                           -1, &insert, nullptr);
        const auto keys = *crypto.keys();
        for (int i = 0; i < kItems; ++i) {
            VaultItem item;
            item.id = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
            item.name = QStringLiteral("Account %1 at example-%2").arg(i).arg(i % 97);
            item.notes = QStringLiteral("Some notes about account number %1").arg(i);
            item.revisionDate = QDateTime::currentDateTime();
            item.tags = {QStringLiteral("tag%1").arg(i % 7)};
            item.login = LoginDetails{QStringLiteral("user%1@example.com").arg(i),
                                      QStringLiteral("Secret-%1!").arg(i),
                                      std::nullopt,
                                      {QStringLiteral("https://site%1.example.com/login").arg(i)},
                                      {}};
            const QByteArray id = item.id.toUtf8();
            const QByteArray record = LocalCrypto::seal(keys, QString::fromUtf8(localItemToJson(item))).toUtf8();
            const QByteArray updated =
                QStringLiteral("2025-01-01T00:00:00.%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, record.constData(), int(record.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, updated.constData(), int(updated.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }

    LocalVaultNotifier &vault() { return container.read(localVaultNotifierProvider.notifier); }
    // Waits for work the unlock started without waiting (the cache pushes): the database
    // runs one job at a time, so a later job ends after them.
    void drain() { awaitTask(db->countItems()); }

    QTemporaryDir dir;
    TestStorage storage; // the unlock reads the app's settings
    std::shared_ptr<LocalVaultDb> db;
    ProviderContainer container;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Reading the first 200 rows newest first and opening each record into an item, on one thread.
void BM_ReadAndOpenFirstPage(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto keys = *f.container.read(localCryptoProvider).keys();
    sqlite3 *raw = nullptr;
    sqlite3_open(f.db->dbPath().toUtf8().constData(), &raw);
    for (auto _ : state) {
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(raw, "SELECT enc_json FROM items ORDER BY updated_at DESC LIMIT 200 OFFSET 0", -1, &query,
                           nullptr);
        QList<VaultItem> items;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const QString record = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
            items << localItemFromJson(LocalCrypto::open(keys, record).toUtf8());
        }
        sqlite3_finalize(query);
        benchmark::DoNotOptimize(items);
    }
    sqlite3_close(raw);
}
BENCHMARK(BM_ReadAndOpenFirstPage)->Unit(benchmark::kMillisecond);

// unlock(): folders, metadata check, count and the first page, until the state is loaded.
void BM_UnlockFirstPage(benchmark::State &state)
{
    Fixture &f = fixture();
    double stall = 0;
    for (auto _ : state) {
        std::optional<StallMeter> meter(std::in_place);
        awaitTask(f.vault().unlock());
        state.PauseTiming();
        stall = std::max(stall, meter->longestMs());
        meter.reset();
        const auto *loaded = std::get_if<LocalVaultLoaded>(&f.vault().state());
        if (!loaded || loaded->items.size() != 200 || loaded->totalCount != kItems)
            state.SkipWithError("unexpected state after unlock");
        f.drain();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_UnlockFirstPage)->Unit(benchmark::kMillisecond);

// Reading every remaining page, as a search, the statistics page and an export do first.
void BM_EnsureAllLoaded(benchmark::State &state)
{
    Fixture &f = fixture();
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        awaitTask(f.vault().unlock());
        f.drain();
        std::optional<StallMeter> meter(std::in_place);
        state.ResumeTiming();
        awaitTask(f.vault().ensureAllLoaded(), 60000);
        state.PauseTiming();
        stall = std::max(stall, meter->longestMs());
        meter.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_EnsureAllLoaded)->Unit(benchmark::kMillisecond);

// A search key over every loaded item (the list's filtered view), the texts made: two queries
// in turn, neither holding the other, so that each key searches every item.
void BM_SearchAllItems(benchmark::State &state)
{
    Fixture &f = fixture();
    awaitTask(f.vault().unlock());
    f.drain();
    // A query reads every page first.
    awaitTask(f.vault().ensureAllLoaded(), 60000);
    const auto loaded = std::get<LocalVaultLoaded>(f.vault().state());
    if (loaded.items.size() != kItems)
        state.SkipWithError("not every item was loaded");
    LocalPageView page;
    page.publish(loaded);
    const QStringList queries{QStringLiteral("site42"), QStringLiteral("site43")};
    qsizetype key = 0;
    benchmark::DoNotOptimize(page.view(VaultFilter{.searchQuery = queries.at(1)}));
    for (auto _ : state) {
        const VaultPageView view = page.view(VaultFilter{.searchQuery = queries.at(key++ % 2)});
        benchmark::DoNotOptimize(view);
    }
    state.counters["hits"] = double(page.view(VaultFilter{.searchQuery = queries.at(0)}).filteredShells.size());
}
BENCHMARK(BM_SearchAllItems)->Unit(benchmark::kMillisecond);

// The first search key once every item is loaded, on the state as the vault publishes it: any
// text not yet prepared for search is lower-cased on the spot, on the UI thread.
void BM_FirstSearchAllItems(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        awaitTask(f.vault().unlock());
        f.drain();
        awaitTask(f.vault().ensureAllLoaded(), 60000);
        const LocalVaultLoaded fresh = std::get<LocalVaultLoaded>(f.vault().state());
        LocalPageView page;
        page.publish(fresh);
        benchmark::DoNotOptimize(page.view({}));
        state.ResumeTiming();
        benchmark::DoNotOptimize(page.view(VaultFilter{.searchQuery = QStringLiteral("site42")}));
    }
}
BENCHMARK(BM_FirstSearchAllItems)->Unit(benchmark::kMillisecond)->Iterations(3);

class FixedExportTarget : public ExportSaveDialog
{
public:
    explicit FixedExportTarget(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> chooseTarget(QString) override
    {
        const std::optional<QString> chosen = m_path;
        co_return chosen;
    }

private:
    QString m_path;
};

// An export of the whole vault from a freshly unlocked one, as the settings page runs it: the
// remaining pages read, then the file written on a worker (argument 1: JSON, 0: CSV).
void BM_ExportFromUnlock(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir dir(QStringLiteral("/dev/shm/olvarin-bench-XXXXXX"));
    FixedExportTarget target(dir.filePath("export"));
    ThreadPoolWorkerRunner worker;
    PlainFileVaultExportService service(target, worker);
    const bool json = state.range(0) != 0;
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        awaitTask(f.vault().unlock());
        f.drain();
        std::optional<StallMeter> meter(std::in_place);
        state.ResumeTiming();
        const VaultExportItems items = awaitTask(activeVaultItemsForExport(f.container), 60000);
        awaitTask(json ? service.exportJson(items.items) : service.exportCsv(items.items), 60000);
        state.PauseTiming();
        stall = std::max(stall, meter->longestMs());
        meter.reset();
        if (items.items.size() != kItems)
            state.SkipWithError("not every item was exported");
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_ExportFromUnlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

OLVARIN_CORE_BENCHMARK_MAIN()
