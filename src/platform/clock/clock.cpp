/*
 * Supplies UTC time and timers backed by QTimer, whose handles stop them on destruction.
 */
#include "platform/clock/clock.h"

#include <QPointer>
#include <QTimer>

namespace {

class QtClockTimer : public ClockTimer
{
public:
    QtClockTimer(std::chrono::milliseconds delay, std::function<void()> callback, bool repeating) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(delay);
        // The timer is its own context, so the callback is dropped with it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start();
    }
    // The callback may destroy this handle from inside the timer's own signal.
    ~QtClockTimer() override
    {
        if (m_timer) {
            // Stopped at once, because deleteLater keeps the object until the event loop gets to
            // it and it could fire again.
            m_timer->stop();
            m_timer->deleteLater();
        }
    }
    void stop() override
    {
        if (m_timer)
            m_timer->stop();
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    // Turns null if the timer is deleted elsewhere, which the methods above check for.
    QPointer<QTimer> m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ClockTimer> SystemClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback,
                                                    bool repeating)
{
    return std::make_unique<QtClockTimer>(delay, std::move(callback), repeating);
}
