#pragma once

#include <QtGlobal>

// How many items or rows a benchmark builds: 10,000 unless OLVARIN_BENCH_ITEMS says otherwise, so
// that the same program measures a big vault (OLVARIN_BENCH_ITEMS=100000) and shows how it grows.
inline int benchItems()
{
    const int asked = qEnvironmentVariableIntValue("OLVARIN_BENCH_ITEMS");
    return asked > 0 ? asked : 10000;
}
