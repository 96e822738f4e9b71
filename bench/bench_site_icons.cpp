// The vault list of 10,000 logins, each on a site of its own, scrolled at 300 px a frame while
// their icons come from a local icon service (30 ms per answer, six at a time at most, PNG
// decoded on workers). Reports the longest UI-thread stall: per scroll frame (with and without
// icons, the difference being the icons' share) and per burst of icon arrivals with nothing
// else going on.

#include "support/site_icon_list.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "widget_benchmark_main.h"

#include <algorithm>

namespace {

constexpr int kItems = 10000;
constexpr int kFrames = 300;
constexpr int kStepPx = 300;

// The longest stretch the UI thread spent handling events between two sleeps.
struct BusySpans
{
    QElapsedTimer since;
    double worstMs = 0;
    QMetaObject::Connection awake;
    QMetaObject::Connection asleep;

    void start()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { since.start(); });
        asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (since.isValid())
                worstMs = std::max(worstMs, since.nsecsElapsed() / 1e6);
            since.invalidate();
        });
    }
    ~BusySpans()
    {
        QObject::disconnect(awake);
        QObject::disconnect(asleep);
    }
};

bool visibleIconsDone(SiteIconList &f)
{
    const QSet<QString> sites = f.visibleSites();
    return std::all_of(sites.cbegin(), sites.cend(), [&](const QString &s) {
        return f.images().status(s, 18) != FaviconImages::Status::loading
               && f.images().status(s, 18) != FaviconImages::Status::unknown;
    });
}

void settle(SiteIconList &f, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && !visibleIconsDone(f)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
}

void prepare(SiteIconList &f, bool icons)
{
    f.start(kItems, 30);
    if (!icons)
        f.icons.server.close(); // every icon fails at once: rows keep their glyphs
    QElapsedTimer t;
    t.start();
    while (f.list()->verticalScrollBar()->maximum() < (kItems - 20) * 56 && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(f);
}

void scroll(benchmark::State &state, bool icons)
{
    double worst = 0;
    std::vector<double> frames;
    int mostOpen = 0;
    qsizetype requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SiteIconList f;
        prepare(f, icons);
        QScrollBar *bar = f.list()->verticalScrollBar();
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            QElapsedTimer t;
            t.start();
            bar->setValue(bar->value() + kStepPx);
            QCoreApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            frames.push_back(ms);
            worst = std::max(worst, ms);
            // The rest of the 16 ms frame: answers arrive and are handled meanwhile.
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 16)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 16 - int(idle.elapsed()));
        }
        state.PauseTiming();
        settle(f);
        mostOpen = std::max(mostOpen, f.icons.mostOpenAtOnce());
        requests = f.icons.server.requests().size();
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["max_frame_ms"] = worst;
    state.counters["p99_frame_ms"] = frames.empty() ? 0 : frames[size_t(frames.size() * 0.99)];
    state.counters["most_requests_open"] = mostOpen;
    state.counters["requests"] = double(requests);
}

void BM_ScrollWithIcons(benchmark::State &state) { scroll(state, true); }
BENCHMARK(BM_ScrollWithIcons)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScrollWithoutIcons(benchmark::State &state) { scroll(state, false); }
BENCHMARK(BM_ScrollWithoutIcons)->Unit(benchmark::kMillisecond)->Iterations(2);

// Jumps to 40 places and lets each screenful of icons arrive with nothing else going on: the
// longest busy stretch of the UI thread is the icons' own.
void BM_IconArrivals(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SiteIconList f;
        prepare(f, true);
        QScrollBar *bar = f.list()->verticalScrollBar();
        state.ResumeTiming();
        for (int jump = 1; jump <= 40; ++jump) {
            bar->setValue(bar->maximum() * jump / 41);
            QCoreApplication::processEvents(); // the frame of the jump itself is not the icons'
            BusySpans spans;
            spans.start();
            settle(f);
            worst = std::max(worst, spans.worstMs);
        }
    }
    state.counters["max_icon_stall_ms"] = worst;
}
BENCHMARK(BM_IconArrivals)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
