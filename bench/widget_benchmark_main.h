#pragma once

// The main() of a benchmark that shows widgets: an offscreen QApplication around the runs, with
// the allocator tuned as the app's main() tunes it.

#include "platform/memory/allocator_tuning.h"

#include <QApplication>

#include <benchmark/benchmark.h>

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
