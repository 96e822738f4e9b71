#pragma once

#include "features/lock/domain/lock_state.h"
#include "foundation/state/notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

// The lock of server mode: locks on request, unlocks with the master password, and is released
// after a password sign-in. The idle count that locks it is the vault session's, which both
// modes share.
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
    // After a sign-in that derived the master key: unlocked and a sync started.
    void unlockAfterLogin();

protected:
    LockState build() override;
};

inline const NotifierProvider<LockNotifier> lockNotifierProvider;
