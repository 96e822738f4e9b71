/*
 * Runs a timer from its widget's show and hide events and repaints at each tick.
 */
#include "core/widgets/visible_ticker.h"

#include <QEvent>
#include <QWidget>

VisibleTicker::VisibleTicker(QWidget *widget, int intervalMs, int steps)
    : QObject(widget), m_widget(widget), m_steps(steps)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // With 8 steps the count runs 0 to 7 and back to 0; steps must be above zero for the
        // remainder.
        m_step = (m_step + 1) % m_steps;
        m_widget->update();
    });
    widget->installEventFilter(this);
}

bool VisibleTicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::Show)
        m_timer.start();
    else if (watched == m_widget && event->type() == QEvent::Hide)
        m_timer.stop();
    return false;
}
