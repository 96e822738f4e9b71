// CSV import and export at 10,000 rows (OLVARIN_BENCH_ITEMS sets another count): parsing with format detection; importing into the local
// vault with de-duplication (the database alone, the notifier's saves, and the whole import with
// the local vault page on screen, with the longest stall of the UI thread); exporting.
#include "../tests/app/features/local_vault/local_vault_test_env.h"
#include "widget_benchmark_main.h"
#include "bench_size.h"
#include "process_measures.h"
#include "stall_meter.h"

#include "core/widgets/localization_scope.h"
#include "features/vault/domain/vault_store.h"
#include "features/export/data/export_save_dialog.h"
#include "features/export/data/vault_export_service.h"
#include "features/import/data/vault_csv_importer.h"
#include "features/import/domain/csv_vault_import.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/local_vault/presentation/local_vault_layout.h"

#include <QElapsedTimer>

namespace {

// This file's globals are set up from top to bottom, so the count is ready when the benchmark
// registrations further down pass it to Args.
const int kRows = benchItems();

// Builds a header and kRows records, each different because one arg(i) fills every %1 of a record.
// The password is a quoted field with a comma and doubled quotes: record 7 holds "Pw,7 ""x""",
// which reads as Pw,7 "x", so splitting at commas would not parse it.
QString chromeCsv()
{
    QString text = QStringLiteral("name,url,username,password,note\r\n");
    for (int i = 0; i < kRows; ++i)
        text += QStringLiteral(
                    "Site %1,https://site%1.example.com/login,user%1@example.com,\"Pw,%1 \"\"x\"\"\",note %1\r\n")
                    .arg(i);
    return text;
}

// The quoted notes contain a line break, so each record spans two lines of text. A parser that cut
// at every newline would miss the item count that BM_ParseAndDetect checks.
QString ownCsv()
{
    QString text = QStringLiteral("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                                  "login_password,login_totp\n");
    for (int i = 0; i < kRows; ++i)
        text += QStringLiteral(",0,login,Account %1,\"line one\nline two\",,0,https://a%1.example,u%1,p%1,\n").arg(i);
    return text;
}

// The text is made once before the loop, so only parsing is timed.
void BM_ParseAndDetect(benchmark::State &state, QString (*make)())
{
    const QString text = make();
    for (auto _ : state) {
        const VaultCsvImportResult result = VaultCsvImporter::parse(text);
        if (result.items.size() != kRows)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(result);
    }
    // A QString holds two bytes per UTF-16 unit, so this is the size of the text in memory:
    // 1,000,000 characters count as 2 MB.
    state.counters["MB"] = double(text.size() * 2) / 1e6;
}
BENCHMARK_CAPTURE(BM_ParseAndDetect, chrome, &chromeCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParseAndDetect, own_with_line_breaks, &ownCsv)->Unit(benchmark::kMillisecond);

// The environment is built with the mode provider overridden to Local before the constructor body
// runs. The body then waits for that mode and creates the vault, so both are done once the
// constructor returns.
struct LocalVault
{
    LocalTestEnv env{{vaultModeProvider.overrideWithValue(std::optional<VaultMode>(VaultMode::Local))}};
    LocalVault()
    {
        awaitTask(env.container->future(vaultModeProvider));
        awaitTask(env.auth().createVault(QStringLiteral("bench password")), 60000);
    }
};

const QList<VaultItem> &parsedItems()
{
    // Parsed on the first call and shared by the later ones. Each caller makes that call before
    // its loop or while timing is paused, which keeps the parsing out of the measured time.
    static const QList<VaultItem> items = VaultCsvImporter::parse(chromeCsv()).items;
    return items;
}

// The database's part: sealing and writing each item in its own transaction.
void BM_ImportDatabaseWritesOnly(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LocalVault vault;
        // A copy, because the ids written below must not reach the shared list. Each item gets its
        // own id, so no upsert lands on the row of another.
        QList<VaultItem> items = parsedItems();
        for (int i = 0; i < items.size(); ++i)
            items[i].id = QString::number(i);
        state.ResumeTiming();
        for (const VaultItem &item : items)
            awaitTask(vault.env.db->upsertItem(item, vault.env.crypto(), vault.env.clock->now()));
    }
}
BENCHMARK(BM_ImportDatabaseWritesOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole import of the first `rows` rows through the notifier, optionally with the local
// vault page on screen.
void BM_ImportIntoLocalVault(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool withPage = state.range(1) != 0;
    const QList<VaultItem> file = parsedItems().mid(0, rows);
    double stall = 0, busy = 0, uiCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalVault vault;
        // A vault that already holds a quarter of the file: those rows are duplicates.
        {
            // Held in a named variable so that it lives through all the writes of the loop and
            // ends with this block, before the vault is unlocked and the measurement starts.
            const auto bulk = vault.env.store().bulkWrites();
            for (int i = 0; i < rows / 4; ++i)
                awaitTask(vault.env.store().store(file.at(i)));
        }
        awaitTask(vault.env.vault().unlock());
        std::unique_ptr<QWidget> root;
        if (withPage) {
            root = std::make_unique<QWidget>();
            new LocalizationScope(root.get(), QStringLiteral("en"));
            auto *page = localVaultPage(*vault.env.container, root.get());
            page->resize(1200, 800);
            root->resize(1200, 800);
            root->show();
            // Lets the events pending from showing the page run now, so that they are not counted
            // as part of the import.
            QCoreApplication::processEvents();
        }
        VaultStore &target = vault.env.container->read(vaultStoreProvider);
        // Made after the preparation, so that the stalls of filling the vault and building the
        // page stay out of its readings.
        StallMeter meter;
        state.ResumeTiming();
        // The clock counts CPU time of this thread alone: work done on other threads and time
        // spent waiting do not show in ui_cpu_ms.
        const double uiStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const CsvVaultImportCounts counts = awaitTask(
            importIntoVault(target, vault.env.container->read(workerRunnerProvider), file), 3600000);
        uiCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiStart;
        state.PauseTiming();
        // The stall and busy figures keep the worst iteration, whereas the CPU time is summed and
        // averaged after the loop.
        stall = std::max(stall, meter.longestMs());
        busy = std::max(busy, meter.longestBusyMs());
        // With 1000 rows, 250 were stored beforehand, so 750 must be imported and 250 reported as
        // duplicates. This relies on the rows of the file all being different.
        if (counts.imported != rows - rows / 4 || counts.duplicates != rows / 4)
            state.SkipWithError("wrong counts");
        // Destroys the page while timing is still paused and while the vault, whose container it
        // was given, still exists.
        root.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_ui_busy_ms"] = busy;
    state.counters["ui_cpu_ms"] = uiCpu / double(state.iterations());
}
BENCHMARK(BM_ImportIntoLocalVault)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({kRows, 0})
    ->Args({2000, 1})
    ->Args({kRows, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Takes the place of the save dialog: it ignores its argument and answers with the path from the
// constructor, so an export runs without anyone choosing a file.
class FixedTarget : public ExportSaveDialog
{
public:
    explicit FixedTarget(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> chooseTarget(QString) override
    {
        const std::optional<QString> chosen = m_path;
        co_return chosen;
    }

private:
    QString m_path;
};

void BM_Export(benchmark::State &state)
{
    const bool json = state.range(0) != 0;
    QTemporaryDir dir(LocalTestEnv::tempRoot());
    FixedTarget target(dir.filePath("export"));
    ThreadPoolWorkerRunner worker;
    PlainFileVaultExportService service(target, worker);
    const QList<VaultItem> items = parsedItems();
    for (auto _ : state)
        awaitTask(json ? service.exportJson(items) : service.exportCsv(items), 60000);
    // Every iteration is given the same path, so this is the size of the file as the last export
    // left it. It has to be read before dir goes out of scope, which removes the directory.
    state.counters["MB"] = double(QFileInfo(dir.filePath("export")).size()) / 1e6;
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
