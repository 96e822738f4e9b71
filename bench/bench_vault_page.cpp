// The vault page offscreen with 10,000 items (OLVARIN_BENCH_ITEMS sets another count): the longest
// UI-thread stall per keystroke of a five-character search, and per chunk of background
// decryption arriving in the list. At 10,000 and 100,000 items: a search result arriving from the
// worker, and the first list after sign-in, from the published state until the list is laid out
// and drawn.

#include "core/widgets/localization_scope.h"
#include "features/server_vault/presentation/server_vault_layout.h"
#include "features/vault/domain/folder_groups.h"
#include "features/vault/presentation/list/item_list_model.h"
#include "features/vault/presentation/list/list_panel.h"

#include "support/fake_vault_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QPromise>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>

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

QList<VaultItemShell> benchShells(int items)
{
    QList<VaultItemShell> shells;
    shells.reserve(items);
    for (int i = 0; i < items; ++i) {
        VaultItemShell s = FakeVaultStore::shell(
            QString::number(i), QStringLiteral("Account %1 %2").arg(i).arg(QChar(u'a' + i % 26)),
            i % 3 ? std::optional(QStringLiteral("f%1").arg(i % 40)) : std::nullopt);
        s.firstUri = QStringLiteral("https://site%1.example.com/login").arg(i);
        s.hasPassword = true;
        shells.append(s);
    }
    return shells;
}

QList<VaultFolder> benchFolders()
{
    QList<VaultFolder> folders;
    for (int f = 0; f < 40; ++f)
        folders.append({QStringLiteral("f%1").arg(f), QStringLiteral("Folder %1").arg(f)});
    return folders;
}

// A search that runs elsewhere, as the vault notifier's runs on a worker: the key only asks for
// it, and the result is published later, with the hits' folder groups.
class DeferredSearchStore : public FakeVaultStore
{
public:
    bool deferred = false; // otherwise filtered in place, as a small vault's search is
    QString asked;
    // The worker's share, off the UI thread's clock: the hits and their groups, and the counts
    // that the vault state keeps of its items.
    void searchElsewhere()
    {
        if (const auto pending = std::exchange(m_pending, nullptr))
            pending->finish();
        v.filter.searchQuery = asked;
        refilter();
        v.shellCounts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(v.contents.shells));
        v.filteredGroups = v.filter.searchQuery.isEmpty()
                               ? nullptr
                               : std::make_shared<const FolderGroups>(folderGroupsOf(v.filteredShells));
    }

    QCoro::Task<bool> prepareListing(VaultFilter filter, std::shared_ptr<const std::atomic<bool>>) override
    {
        if (!deferred)
            co_return true;
        asked = filter.searchQuery;
        if (m_pending)
            m_pending->finish();
        const auto pending = std::make_shared<QPromise<void>>();
        pending->start();
        m_pending = pending;
        QFuture<void> done = pending->future();
        co_await done;
        co_return true;
    }

private:
    std::shared_ptr<QPromise<void>> m_pending; // the search asked for, until it is done elsewhere
};

struct Page
{
    std::shared_ptr<DeferredSearchStore> store = std::make_shared<DeferredSearchStore>();
    ProviderContainer container{{vaultStoreProvider.overrideWithValue(store)}};
    QWidget root;
    VaultPage *page;

    // From the published state to the drawn frame: the page's own share, without the filter
    // that the fake vault runs in place of the vault notifier.
    QElapsedTimer sincePublished;
    double pageWorst = 0;
    // The UI thread's own processor time per step: what the stall would be on an idle machine.
    double cpuWorst = 0;

    explicit Page(bool decrypted, int items = kItems, bool loaded = true)
    {
        QObject::connect(store.get(), &VaultStore::changed, [this] { sincePublished.start(); });
        new LocalizationScope(&root, QStringLiteral("en"));
        page = serverVaultPage(container, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(page);
        root.resize(1200, 800);
        root.show();
        if (loaded)
            store->load(benchShells(items), benchFolders(), decrypted);
        root.repaint();
        QCoreApplication::processEvents();
        sincePublished.invalidate();
    }

    // Until the list has laid out every row (its scroll range is the rows' height) and drawn the
    // frame: the longest the UI thread was busy at once, and its processor time in all.
    struct Slices
    {
        double stepMs = 0; // the published state's own handling
        double longestMs = 0;
        double cpuMs = 0;
    };
    Slices untilListSettled(const std::function<void()> &step)
    {
        const ItemListModel *model = page->listPanel()->model();
        const QListView *list = page->listPanel()->listView();
        Slices out;
        const auto slice = [&](const std::function<void()> &work) {
            const double start = threadCpuMs();
            work();
            const double spent = threadCpuMs() - start;
            out.longestMs = std::max(out.longestMs, spent);
            out.cpuMs += spent;
        };
        slice(step);
        out.stepMs = out.cpuMs;
        // The rows' height as the delegate gives it, worked out off the clock.
        qint64 height = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            height += list->sizeHintForIndex(model->index(row)).height();
        const auto settled = [&] {
            return list->verticalScrollBar()->maximum() == std::max<qint64>(0, height - list->viewport()->height());
        };
        for (int turns = 0; turns < 100000 && !settled(); ++turns)
            slice([] { QCoreApplication::processEvents(); });
        slice([] { QCoreApplication::processEvents(); });
        return out;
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
    p.page->browsing().setSearchQuery(QString());
    p.pageWorst = 0;
    double worst = 0;
    for (auto _ : state) {
        for (const QChar c : query) {
            worst = std::max(worst, p.timed([&] { typeKey(c); }));
        }
        state.PauseTiming();
        p.page->searchField()->clear();
        p.page->browsing().setSearchQuery(QString());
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
                    p.store->markDecrypted(QString::number(i));
                p.store->publish();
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

// One key over a large vault, its search done elsewhere: the key's handling, then the result
// published and shown, each slice of UI-thread work on its own; the first key of a search lists
// the most hits (about 40 % of the items here), grouped by folder.
void BM_SearchKeyResult(benchmark::State &state)
{
    const int items = int(state.range(0));
    Page p(true, items);
    p.store->deferred = true;
    QLineEdit *field = p.page->searchField();
    const auto typeKey = [&](QChar c) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    };
    std::vector<double> longest;
    std::vector<double> cpu;
    std::vector<double> step;
    double keyWorst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->clear();
        p.store->searchElsewhere();
        p.untilListSettled([&] { p.store->publish(); });
        state.ResumeTiming();
        double keyCpu = threadCpuMs();
        typeKey(QLatin1Char('7'));
        keyCpu = threadCpuMs() - keyCpu;
        keyWorst = std::max(keyWorst, keyCpu);
        state.PauseTiming();
        p.store->searchElsewhere();
        state.ResumeTiming();
        const Page::Slices shown = p.untilListSettled([&] { Q_EMIT p.store->changed(); });
        longest.push_back(std::max(keyCpu, shown.longestMs));
        cpu.push_back(keyCpu + shown.cpuMs);
        step.push_back(shown.stepMs);
    }
    std::sort(longest.begin(), longest.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(step.begin(), step.end());
    state.counters["hits"] = double(p.page->view().filteredShells.size());
    state.counters["key_cpu_ms"] = keyWorst;
    state.counters["median_longest_ui_slice_ms"] = longest[longest.size() / 2];
    state.counters["max_longest_ui_slice_ms"] = longest.back();
    state.counters["median_ui_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["median_state_handling_ms"] = step[step.size() / 2];
}
BENCHMARK(BM_SearchKeyResult)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(7);

// The first full list after sign-in: every item published at once to a page that showed none,
// until the list is laid out and drawn.
void BM_FirstListRender(benchmark::State &state)
{
    const int items = int(state.range(0));
    const QList<VaultItemShell> shells = benchShells(items);
    const QList<VaultFolder> folders = benchFolders();
    std::vector<double> longest;
    std::vector<double> cpu;
    std::vector<double> step;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Page p(true, items, false);
            p.store->v.status = VaultPageView::Status::Loaded;
            p.store->v.contents.shells = shells;
            p.store->v.contents.folders = folders;
            for (const VaultItemShell &s : shells)
                p.store->markDecrypted(s.id);
            p.store->refilter();
            p.store->v.shellCounts = std::make_shared<const VaultShellCounts>(VaultShellCounts::of(shells));
            state.ResumeTiming();
            const Page::Slices shown = p.untilListSettled([&] { Q_EMIT p.store->changed(); });
            state.PauseTiming();
            longest.push_back(shown.longestMs);
            cpu.push_back(shown.cpuMs);
            step.push_back(shown.stepMs);
        }
        state.ResumeTiming();
    }
    std::sort(longest.begin(), longest.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(step.begin(), step.end());
    state.counters["median_longest_ui_slice_ms"] = longest[longest.size() / 2];
    state.counters["max_longest_ui_slice_ms"] = longest.back();
    state.counters["median_ui_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["median_state_handling_ms"] = step[step.size() / 2];
}
BENCHMARK(BM_FirstListRender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
