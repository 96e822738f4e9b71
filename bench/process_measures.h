#pragma once

// What a benchmark reads of its own process: CPU time of a clock and the peak resident memory.

#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

inline double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A line of the process's status ("VmRSS", "VmHWM") in MB; zero where it cannot be read.
inline double processStatusMb(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double mb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            mb = std::strtod(line + length + 1, nullptr) / 1024.0;
            break;
        }
    }
    std::fclose(status);
    return mb;
}

// Starts the peak of resident memory ("VmHWM") again from what is resident now, so that the
// peak of one stretch can be read without what came before; false where the system does not let.
inline bool restartPeakRss()
{
    FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear)
        return false;
    const bool done = std::fputs("5", clear) >= 0;
    return std::fclose(clear) == 0 && done;
}
