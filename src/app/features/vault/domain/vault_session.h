#pragma once

#include "features/vault/domain/idle_lock_timer.h"

#include <QObject>
#include <QPointer>

class ProviderContainer;

// How a vault is opened and closed, the same for both vaults: locked, being unlocked, open, or
// ended (no account holds it any more: signed out). Each store implements it over its own lock;
// what locks a vault (the tray, the reset, the idle count) or drops what a session read goes
// through it, never through the mode.
class VaultSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Locked, Unlocking, Open, Ended };

    ~VaultSession() override;

    State sessionState() const { return m_state; }
    bool isOpen() const { return m_state == State::Open; }
    // Drops every key of the vault and what was read or decrypted from it; never fails.
    virtual void lock() = 0;

    // Starts the idle count again on user activity; does nothing unless the vault is open.
    virtual void noteActivity();
    bool hasPendingIdleLock() const { return m_idleLock.isActive(); }

Q_SIGNALS:
    // The session's state changed.
    void sessionChanged();
    // The vault was locked or signed out: whatever was read or decrypted from it, and anything
    // worked out from that, is to be dropped.
    void sessionEnded();

protected:
    VaultSession();
    // The idle count reads the app's auto-lock minutes and the clock from `container`; without
    // one (a test's store) the session never locks by itself.
    void countIdleTimeIn(ProviderContainer &container);
    // Each state the implementation reads of its lock: opening starts the idle count, every
    // other state stops it.
    void setSessionState(State next);

private:
    void restartIdleCount();

    State m_state = State::Locked;
    QPointer<ProviderContainer> m_container;
    IdleLockTimer m_idleLock{[this] { lock(); }};
};
