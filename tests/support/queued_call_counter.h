#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Counts the calls other threads queue for objects of the application's thread while it lives:
// each is a turn of that thread's event loop, which work done elsewhere should not cost per piece.
class QueuedCallCounter : public QObject
{
public:
    QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    QueuedCallCounter(const QueuedCallCounter &) = delete;
    QueuedCallCounter &operator=(const QueuedCallCounter &) = delete;

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued signals and slots, and the news of a future another thread finished.
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::FutureCallOut)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};
