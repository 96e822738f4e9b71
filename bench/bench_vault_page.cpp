// The vault page with 10,000 items offscreen (OLVARIN_BENCH_ITEMS sets another count): the longest UI-thread stall per keystroke of a
// five-character search, and per chunk of background decryption arriving in the list.

#include "core/l10n/localization_scope.h"
#include "features/vault/presentation/vault_page.h"

#include "../tests/app/features/vault/presentation/fake_vault_page_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "widget_benchmark_main.h"
#include "bench_size.h"

#include <ctime>

namespace {

const int kItems = benchItems();

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Page
{
    std::shared_ptr<FakeVaultPageBackend> backend = std::make_shared<FakeVaultPageBackend>();
    ProviderContainer container{{vaultPageBackendProvider.overrideWithValue(backend)}};
    QWidget root;
    VaultPage *page;

    // From the published state to the drawn frame: the page's own share, without the filter
    // that the fake vault runs in place of the vault notifier.
    QElapsedTimer sincePublished;
    double pageWorst = 0;
    // The UI thread's own processor time per step: what the stall would be on an idle machine.
    double cpuWorst = 0;

    explicit Page(bool decrypted)
    {
        QObject::connect(backend.get(), &VaultPageBackend::changed, [this] { sincePublished.start(); });
        new LocalizationScope(&root, QStringLiteral("en"));
        page = new VaultPage(container, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(page);
        root.resize(1200, 800);
        root.show();
        QList<VaultFolder> folders;
        for (int f = 0; f < 40; ++f)
            folders.append({QStringLiteral("f%1").arg(f), QStringLiteral("Folder %1").arg(f)});
        QList<VaultItemShell> shells;
        for (int i = 0; i < kItems; ++i) {
            VaultItemShell s = FakeVaultPageBackend::shell(
                QString::number(i), QStringLiteral("Account %1 %2").arg(i).arg(QChar(u'a' + i % 26)),
                i % 3 ? std::optional(QStringLiteral("f%1").arg(i % 40)) : std::nullopt);
            s.firstUri = QStringLiteral("https://site%1.example.com/login").arg(i);
            s.hasPassword = true;
            shells.append(s);
        }
        backend->load(shells, folders, decrypted);
        root.repaint();
        QCoreApplication::processEvents();
        sincePublished.invalidate();
    }

    // One event's handling plus the frame it causes.
    double timed(const std::function<void()> &step)
    {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        step();
        // Handles what the step posted, the repaint of what it changed included; a full
        // repaint of the window would time the background picture rather than the page.
        QCoreApplication::processEvents();
        if (sincePublished.isValid())
            pageWorst = std::max(pageWorst, sincePublished.nsecsElapsed() / 1e6);
        cpuWorst = std::max(cpuWorst, threadCpuMs() - cpuStart);
        return timer.nsecsElapsed() / 1e6;
    }
};

void BM_TypeSearch(benchmark::State &state)
{
    Page p(true);
    const QString query = QStringLiteral("nt 12");
    // The process's first keystroke also loads what any first text edit and first folder header
    // need (fonts, glyphs); it is reported on its own.
    const auto typeKey = [&](QChar c) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(p.page->searchField(), &press);
    };
    double coldCpu = 0;
    for (const QChar c : query) {
        const double before = p.cpuWorst;
        p.cpuWorst = 0;
        p.timed([&] { typeKey(c); });
        coldCpu = std::max(coldCpu, p.cpuWorst);
        p.cpuWorst = before;
    }
    p.page->searchField()->clear();
    p.backend->setSearchQuery(QString());
    p.pageWorst = 0;
    double worst = 0;
    for (auto _ : state) {
        for (const QChar c : query) {
            worst = std::max(worst, p.timed([&] { typeKey(c); }));
        }
        state.PauseTiming();
        p.page->searchField()->clear();
        p.backend->setSearchQuery(QString());
        state.ResumeTiming();
    }
    state.counters["max_keystroke_stall_ms"] = worst;
    state.counters["max_page_share_ms"] = p.pageWorst;
    state.counters["max_keystroke_cpu_ms"] = p.cpuWorst;
    state.counters["cold_first_search_cpu_ms"] = coldCpu;
}
BENCHMARK(BM_TypeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecryptionChunks(benchmark::State &state)
{
    double worst = 0;
    double pageWorst = 0;
    double cpuWorst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Page p(false);
        state.ResumeTiming();
        for (int chunk = 0; chunk < kItems; chunk += 500) {
            worst = std::max(worst, p.timed([&] {
                for (int i = chunk; i < chunk + 500; ++i)
                    p.backend->v.decryptedIds.insert(QString::number(i));
                p.backend->publish();
            }));
        }
        pageWorst = std::max(pageWorst, p.pageWorst);
        cpuWorst = std::max(cpuWorst, p.cpuWorst);
    }
    state.counters["max_chunk_stall_ms"] = worst;
    state.counters["max_page_share_ms"] = pageWorst;
    state.counters["max_chunk_cpu_ms"] = cpuWorst;
}
BENCHMARK(BM_DecryptionChunks)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
