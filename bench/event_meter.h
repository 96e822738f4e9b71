#pragma once

// What the window thread's time goes to, event by event: an application that times, in thread
// CPU, every event it hands out from its event loop (the events sent from inside another one count
// to that one), while a benchmark asks it to. It keeps the longest few, every one in order, and
// those since the last look, so that a long stretch between two turns of a timer can be told
// apart: one long event, or many short ones back to back.

#include <QApplication>
#include <QByteArray>
#include <QEvent>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

class EventMeteredApplication : public QApplication
{
public:
    struct Event
    {
        double cpuMs = 0;
        QEvent::Type type = QEvent::None;
        const char *receiver = ""; // its class
    };

    using QApplication::QApplication;

    // From now on the longest events are kept; earlier ones are forgotten.
    void startMetering()
    {
        m_longest.clear();
        m_recent.clear();
        m_all.clear();
        m_metering = true;
    }
    void stopMetering() { m_metering = false; }
    const std::vector<Event> &longest() const { return m_longest; }
    // Every event handled while metering, by kind: how many, and their time together.
    struct Kind
    {
        int count = 0;
        double cpuMs = 0;
        double longestMs = 0;
    };
    using Kinds = std::map<std::pair<int, QByteArray>, Kind>;
    static Kinds byKind(const std::vector<Event> &events)
    {
        Kinds kinds;
        for (const Event &e : events) {
            Kind &k = kinds[{int(e.type), QByteArray(e.receiver)}];
            ++k.count;
            k.cpuMs += e.cpuMs;
            k.longestMs = std::max(k.longestMs, e.cpuMs);
        }
        return kinds;
    }
    const std::vector<Event> &all() const { return m_all; }
    // The events handled since the last call, in their order: what one turn of a timer held.
    std::vector<Event> takeRecent() { return std::exchange(m_recent, {}); }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_metering || m_depth > 0 || !receiver)
            return QApplication::notify(receiver, event);
        // Read before the event is handled: the receiver may go with it.
        const QEvent::Type type = event->type();
        const char *className = receiver->metaObject()->className();
        ++m_depth;
        const double start = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double spent = threadCpuMs() - start;
        --m_depth;
        const Event handledEvent{spent, type, className};
        m_recent.push_back(handledEvent);
        m_all.push_back(handledEvent);
        keep(handledEvent);
        return handled;
    }

private:
    static constexpr size_t kKept = 8;

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    void keep(const Event &event)
    {
        if (m_longest.size() == kKept && event.cpuMs <= m_longest.back().cpuMs)
            return;
        const auto at = std::upper_bound(m_longest.begin(), m_longest.end(), event,
                                         [](const Event &a, const Event &b) { return a.cpuMs > b.cpuMs; });
        m_longest.insert(at, event);
        if (m_longest.size() > kKept)
            m_longest.pop_back();
    }

    bool m_metering = false;
    int m_depth = 0;
    std::vector<Event> m_longest;
    std::vector<Event> m_recent;
    std::vector<Event> m_all;
};
