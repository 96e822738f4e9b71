/*
 * Runs the wait on three timers: a single shot that asks the keychain why, a repeating tick that
 * refreshes the seconds, and a single shot that ends the wait. They share m_done, which finish()
 * sets and giveUp() sets through it, so whichever ending comes first shuts out the other.
 */
#include "shell/startup_keychain_wait.h"

#include "shell/app_logging.h"
#include "shell/startup_page.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr std::chrono::milliseconds kTick{250};

// The parameters are taken by value so that they live in the coroutine's frame: the keychain stays
// alive across the await, and the QPointer turns null if the wait is destroyed meanwhile.
QCoro::Task<> askKeychainWhy(QPointer<StartupKeychainWait> wait, std::shared_ptr<KeychainBackend> keychain,
                             std::function<void(KeychainWait)> told)
{
    KeychainWait why = KeychainWait::NotAnswering;
    try {
        auto asking = keychain->whyWaiting();
        why = co_await asking;
    } catch (...) {
        // A keychain that cannot even say why it waits does not answer.
    }
    if (wait)
        told(why);
}

} // namespace

StartupKeychainWait::StartupKeychainWait(std::shared_ptr<KeychainBackend> keychain, StartupPage *page, Timing timing,
                                         QObject *parent)
    : QObject(parent), m_keychain(std::move(keychain)), m_page(page), m_timing(timing), m_deadline(timing.bound)
{
    m_askTimer.setSingleShot(true);
    connect(&m_askTimer, &QTimer::timeout, this, &StartupKeychainWait::askWhy);
    m_askTimer.start(timing.askWhyAfter);
    m_tick.setInterval(kTick);
    connect(&m_tick, &QTimer::timeout, this, &StartupKeychainWait::showRemaining);
    m_boundTimer.setSingleShot(true);
    connect(&m_boundTimer, &QTimer::timeout, this, &StartupKeychainWait::giveUp);
    m_boundTimer.start(timing.bound);
}

int StartupKeychainWait::boundSeconds() const
{
    // Rounded up, so a bound of 1500 ms is told as 2 seconds.
    return int(std::ceil(double(m_timing.bound.count()) / 1000.0));
}

void StartupKeychainWait::finish()
{
    m_done = true;
    m_askTimer.stop();
    m_tick.stop();
    m_boundTimer.stop();
}

void StartupKeychainWait::askWhy()
{
    if (m_done)
        return;
    qCInfo(lcMain) << "the keychain has not answered yet; asking it why";
    // Shown at once, since the first tick comes a whole interval later.
    showRemaining();
    m_tick.start();
    QPointer<StartupKeychainWait> self(this);
    askKeychainWhy(self, m_keychain, [self](KeychainWait why) {
        // The answer may come after the wait has ended; it must then change neither m_why nor the
        // page.
        if (!self || self->m_done)
            return;
        self->m_why = why;
        if (self->m_page)
            self->m_page->showWait(why);
    });
}

void StartupKeychainWait::showRemaining()
{
    // Rounds up and stops at 1: 1200 ms left shows 2, and 0 ms left still shows 1.
    if (m_page && !m_done)
        m_page->showRemaining(std::max(1, int(std::ceil(double(m_deadline.remainingTime()) / 1000.0))));
}

void StartupKeychainWait::giveUp()
{
    if (m_done)
        return;
    finish();
    // Set before the signal, so that a slot asking gaveUp() already gets true.
    m_gaveUp = true;
    qCWarning(lcMain) << "the keychain did not answer within" << boundSeconds() << "seconds";
    Q_EMIT gaveUpWaiting(m_why);
}
