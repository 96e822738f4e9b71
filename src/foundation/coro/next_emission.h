#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>

// Awaits the next emission of a one-argument signal, at most `limit` long (no limit when
// negative), and gives the argument, or nothing when the time ran out. The waiting coroutine
// resumes exactly once, from the event loop.
//
// qCoro(sender, signal) is not used for this: it queues one resumption per emission, so a signal
// emitted twice before the first resumption ran (several provider changes in one go, a second
// browser request) resumes into an awaiter the first resumption already freed.
template<typename Sender, typename Arg>
class NextEmission
{
public:
    using Value = std::decay_t<Arg>;

    NextEmission(Sender *sender, void (Sender::*signal)(Arg),
                 std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
        : m_sender(sender), m_signal(signal), m_limit(limit)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Shared with the callbacks, which may outlive this awaiter: a late one finds the wait
        // over and touches nothing else.
        auto shared = m_shared;
        QObject::connect(
            m_sender, m_signal, m_sender,
            [shared, waiting](Arg value) {
                if (shared->over)
                    return;
                shared->over = true;
                shared->value = value;
                waiting.resume();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        if (m_limit.count() >= 0) {
            QTimer::singleShot(m_limit, m_sender, [shared, waiting] {
                if (shared->over)
                    return;
                shared->over = true;
                waiting.resume();
            });
        }
    }

    std::optional<Value> await_resume() { return std::move(m_shared->value); }

private:
    struct Shared
    {
        bool over = false;
        std::optional<Value> value;
    };

    Sender *m_sender;
    void (Sender::*m_signal)(Arg);
    std::chrono::milliseconds m_limit;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
