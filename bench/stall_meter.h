#pragma once

// The longest time the event loop of the thread that made it did not come round while it lives:
// the longest the UI would have been frozen. Beside it, the longest the thread itself was busy
// between two turns (its CPU time): on a loaded machine the first also counts the time the thread
// waited for a core, the second only its own work.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
            const double now = threadCpuMs();
            m_longestBusy = std::max(m_longestBusy, now - m_cpuAtTick);
            m_cpuAtTick = now;
        });
        m_clock.start();
        m_cpuAtTick = threadCpuMs();
        m_timer.start();
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.elapsed())); }
    double longestBusyMs() const { return std::max(m_longestBusy, threadCpuMs() - m_cpuAtTick); }

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    double m_cpuAtTick = 0;
    double m_longestBusy = 0;
};
