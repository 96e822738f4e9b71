// Measures a Qt program's start-up as a person sees it: loaded into the program with LD_PRELOAD,
// it prints the process's CPU time (the dynamic loader's work included) once the first window
// has been exposed and drawn, and ends the program there. The same probe over the app and over
// an empty window (first_frame_empty_window) tells what the app adds before its first frame:
//   LD_PRELOAD=build/bench/libfirst_frame_probe.so build/Olvarin
//   LD_PRELOAD=build/bench/libfirst_frame_probe.so build/bench/first_frame_empty_window
// Run on a display of its own (Xvfb), on pinned cores, a few times each, alternating.

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class FirstFrameWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                m_seen = true;
                // The window draws its frame while it handles the exposure: read once that is done.
                QMetaObject::invokeMethod(this, &FirstFrameWatch::report, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report()
    {
        std::printf("first_frame process_cpu_ms=%.1f main_thread_cpu_ms=%.1f\n", cpuMs(CLOCK_PROCESS_CPUTIME_ID),
                    cpuMs(CLOCK_THREAD_CPUTIME_ID));
        std::fflush(stdout);
        _exit(0);
    }

    bool m_seen = false;
};

void watchFirstFrame()
{
    QCoreApplication::instance()->installEventFilter(new FirstFrameWatch(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstFrame)
