// The vault list of 10,000 logins, each on a site of its own, scrolled at 300 px a frame while
// their icons come from a local icon service (30 ms per answer, six at a time at most, PNG
// decoded on workers). Reports the longest UI-thread stall, in wall time and in the UI thread's
// own processor time (a busy machine stretches the former): per scroll frame, with and without
// icons (the difference is the icons' share), and while screenfuls of icons arrive with nothing
// else going on (a 1 ms heartbeat measures the gaps).

#include "support/site_icon_list.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "widget_benchmark_main.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr int kItems = 10000;
constexpr int kFrames = 300;
constexpr int kStepPx = 300;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A 1 ms heartbeat on the UI thread: the longest gap between two beats, less the beat itself,
// is the longest the thread was held by other work; the UI thread's own processor time over
// that gap tells its share from that of other processes on a busy machine.
struct Heartbeat
{
    QTimer timer;
    QElapsedTimer since;
    double lastCpu = 0;
    double worstMs = 0;
    double worstCpuMs = 0;

    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { beat(); });
        since.start();
        lastCpu = threadCpuMs();
        timer.start();
    }
    void beat()
    {
        const double cpu = threadCpuMs();
        worstMs = std::max(worstMs, since.nsecsElapsed() / 1e6 - 1.0);
        worstCpuMs = std::max(worstCpuMs, cpu - lastCpu);
        since.start();
        lastCpu = cpu;
    }
};

bool visibleIconsDone(SiteIconList &f)
{
    const QSet<QString> sites = f.visibleSites();
    return std::all_of(sites.cbegin(), sites.cend(), [&](const QString &s) {
        return f.images().status(s, 18) != FaviconImages::Status::Loading
               && f.images().status(s, 18) != FaviconImages::Status::Unknown;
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
    double worstCpu = 0;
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
            const double cpuStart = threadCpuMs();
            bar->setValue(bar->value() + kStepPx);
            QCoreApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            frames.push_back(ms);
            worst = std::max(worst, ms);
            worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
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
    state.counters["max_frame_cpu_ms"] = worstCpu;
    state.counters["p99_frame_ms"] = frames.empty() ? 0 : frames[size_t(frames.size() * 0.99)];
    state.counters["most_requests_open"] = mostOpen;
    state.counters["requests"] = double(requests);
}

void BM_ScrollWithIcons(benchmark::State &state)
{
    scroll(state, true);
}
BENCHMARK(BM_ScrollWithIcons)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScrollWithoutIcons(benchmark::State &state)
{
    scroll(state, false);
}
BENCHMARK(BM_ScrollWithoutIcons)->Unit(benchmark::kMillisecond)->Iterations(2);

// Jumps to 40 places and lets each screenful of icons arrive with nothing else going on: the
// longest busy stretch of the UI thread is the icons' own.
void BM_IconArrivals(benchmark::State &state)
{
    double worst = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SiteIconList f;
        prepare(f, true);
        QScrollBar *bar = f.list()->verticalScrollBar();
        state.ResumeTiming();
        for (int jump = 1; jump <= 40; ++jump) {
            bar->setValue(bar->maximum() * jump / 41);
            QCoreApplication::processEvents(); // the frame of the jump itself is not the icons'
            Heartbeat heartbeat;
            settle(f);
            QElapsedTimer drawn; // the repaint after the last arrival
            drawn.start();
            while (drawn.elapsed() < 50)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            worst = std::max(worst, heartbeat.worstMs);
            worstCpu = std::max(worstCpu, heartbeat.worstCpuMs);
        }
    }
    state.counters["max_icon_stall_ms"] = worst;
    state.counters["max_icon_stall_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_IconArrivals)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

OLVARIN_WIDGET_BENCHMARK_MAIN()
