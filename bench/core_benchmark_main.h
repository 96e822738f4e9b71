#pragma once

// The main() of a benchmark without widgets: a QCoreApplication around the runs.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#define OLVARIN_CORE_BENCHMARK_MAIN() \
    int main(int argc, char **argv) \
    { \
        QCoreApplication app(argc, argv); \
        benchmark::Initialize(&argc, argv); \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown(); \
        return 0; \
    }
