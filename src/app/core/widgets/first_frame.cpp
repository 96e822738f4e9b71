#include "core/widgets/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A frame is drawn while its update request or expose event is handled; the callback follows
// on the next turn of the loop.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWindow *window, QWidget *widget, std::function<void()> callback)
        : QObject(window), m_widget(widget), m_callback(std::move(callback))
    {
        window->installEventFilter(this);
        // Should no frame come (nothing left to draw), do not wait for ever.
        QTimer::singleShot(kFallbackMs, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
            fire();
        return false;
    }

private:
    static constexpr int kFallbackMs = 1000;

    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        if (m_widget)
            QTimer::singleShot(0, m_widget, m_callback);
        deleteLater();
    }

    QPointer<QWidget> m_widget;
    std::function<void()> m_callback;
    bool m_fired = false;
};

} // namespace

void callAfterNextFrame(QWidget *widget, std::function<void()> callback)
{
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    if (!window || !top->isVisible()) {
        QTimer::singleShot(0, widget, std::move(callback));
        return;
    }
    new FrameWatcher(window, widget, std::move(callback));
}
