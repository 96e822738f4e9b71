/*
 * Runs the lock callback once the stored number of minutes has passed since the last restart.
 * Callback and timer live in a shared state that pending work refers to only weakly, so destroying
 * the owner cancels both.
 */
#include "features/vault/domain/idle_lock_timer.h"

#include "core/storage/secure_storage_service.h"

struct IdleLockTimer::State
{
    std::function<void()> lock;
    std::unique_ptr<ClockTimer> timer;
};

IdleLockTimer::IdleLockTimer(std::function<void()> lock) : m_state(std::make_shared<State>())
{
    m_state->lock = std::move(lock);
}

IdleLockTimer::~IdleLockTimer() = default;

QCoro::Task<> IdleLockTimer::restart(SecureStorageService &storage, Clock &clock)
{
    const std::weak_ptr<State> weak = m_state;
    m_state->timer.reset();
    QCoro::Task<std::optional<int>> reading = storage.getAutoLockMinutes();
    const std::optional<int> minutes = co_await reading;
    const std::shared_ptr<State> state = weak.lock();
    if (!state)
        co_return;
    // Another restart may have set a timer while this one was reading the setting.
    state->timer.reset();
    if (!minutes || *minutes <= 0)
        co_return;
    // The state owns the timer, so a strong reference here would form a cycle.
    state->timer = clock.startTimer(std::chrono::minutes(*minutes), [weak] {
        if (const std::shared_ptr<State> alive = weak.lock())
            alive->lock();
    });
}

void IdleLockTimer::stop()
{
    m_state->timer.reset();
}

bool IdleLockTimer::isActive() const
{
    return m_state->timer && m_state->timer->isActive();
}
