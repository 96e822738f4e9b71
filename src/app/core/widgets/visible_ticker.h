#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// What drives a self-drawn busy animation: counts steps round at a fixed interval while its
// widget is shown, asking the widget to repaint at each, and stops while it is hidden, so that a
// busy mark on a page the window moved away from costs nothing.
class VisibleTicker : public QObject
{
public:
    VisibleTicker(QWidget *widget, int intervalMs, int steps);

    int step() const { return m_step; }
    bool isTicking() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    QTimer m_timer;
    int m_steps;
    int m_step = 0;
};
