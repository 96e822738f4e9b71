#pragma once

// The main() of a benchmark that shows widgets: an offscreen QApplication around the runs, with
// the allocator tuned as the app's main() tunes it.

#include "platform/memory/allocator_tuning.h"

#include "event_meter.h"

#include <QAccessible>
#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

#define OLVARIN_WIDGET_BENCHMARK_MAIN() \
    int main(int argc, char **argv) \
    { \
        keepFreedMemoryForReuse(); \
        qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv); \
        benchmark::Initialize(&argc, argv); \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown(); \
        return 0; \
    }

// The same on the display QT_QPA_PLATFORM names, offscreen where it names none. With
// OLVARIN_BENCH_ACCESSIBLE=1 the widgets make their accessibility events as they do for a screen
// reader, also where no bridge takes them. `prepare` runs once the application is made; it times
// its events only while a benchmark asks it to.
inline int runDisplayBenchmarks(int argc, char **argv, const std::function<void(QApplication &)> &prepare = {})
{
    keepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EventMeteredApplication app(argc, argv);
    if (prepare)
        prepare(app);
    if (qEnvironmentVariableIntValue("OLVARIN_BENCH_ACCESSIBLE") == 1)
        QAccessible::setActive(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
