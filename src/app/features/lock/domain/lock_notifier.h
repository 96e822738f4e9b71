#pragma once

#include "features/lock/domain/idle_lock_timer.h"
#include "features/lock/domain/lock_state.h"
#include "foundation/state/notifier.h"
#include "platform/clock/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// The lock of server mode: locks on request and after the configured idle minutes, unlocks
// with the master password, and is released after a password sign-in.
class LockNotifier : public Notifier<LockState>
{
    Q_OBJECT
public:
    ~LockNotifier() override;

    // Drops every vault key, resets the vault, wipes the private temp files; never fails.
    void lock();
    // False for any failure, a wrong password included.
    QCoro::Task<bool> unlockWithPassword(QString masterPassword);
    // Biometric and device-owner checks do not exist on this platform: always false.
    QCoro::Task<bool> canUseBiometrics();
    QCoro::Task<bool> unlockWithBiometrics(QString reason);
    // After a sign-in that derived the master key: unlocked, idle timer and a sync started.
    void unlockAfterLogin();
    // Restarts the idle timer on user activity; does nothing while locked.
    void resetTimer();

    bool hasPendingTimer() const { return m_timer.isActive(); }

protected:
    LockState build() override;

private:
    void lockNow();
    QCoro::Task<> scheduleTimer();

    IdleLockTimer m_timer{[this] { lockNow(); }};
};

inline const NotifierProvider<LockNotifier> lockNotifierProvider;
