// What a busy progress bar costs the window thread while it is shown, in the app's theme: the
// style's own busy bar (a QProgressBar without a range) against the app's BusyBar, on screen for
// two seconds.
//
//   build/bench/bench_busy_progress
// On a display, with Qt's accessibility on as for a screen reader:
//   QT_QPA_PLATFORM=xcb OLVARIN_BENCH_ACCESSIBLE=1 xvfb-run -a build/bench/bench_busy_progress

#include "core/theme/app_theme.h"
#include "core/widgets/auth_page_frame.h"
#include "core/widgets/busy_bar.h"

#include "process_measures.h"
#include "widget_benchmark_main.h"

#include <QAccessible>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShownMs = 2000;

// The bar as a sign-in shows it: under the form, over the themed background of the sign-in pages.
void BM_BusyProgressShown(benchmark::State &state)
{
    const bool own = state.range(0) != 0;
    double windowCpu = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1200, 800);
        auto *form = new QWidget;
        auto *column = new QVBoxLayout(form);
        QProgressBar *bar = own ? new BusyBar : new QProgressBar;
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        column->addWidget(bar);
        buildAuthPageFrame(&window, appBar(), form);
        window.show();
        QCoreApplication::processEvents();
        const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QEventLoop shown;
        QTimer::singleShot(kShownMs, &shown, &QEventLoop::quit);
        shown.exec();
        windowCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
    }
    state.counters["window_cpu_ms_per_s"] = windowCpu / double(state.iterations()) * 1000 / kShownMs;
    state.counters["accessibility_active"] = QAccessible::isActive() ? 1 : 0;
}
BENCHMARK(BM_BusyProgressShown)->ArgName("own_bar")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runDisplayBenchmarks(argc, argv, [](QApplication &app) { AppTheme::apply(&app, true); });
}
