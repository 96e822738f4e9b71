#pragma once

#include "foundation/coro/next_emission.h"
#include "support/in_memory_keychain.h"

#include <QObject>

// An in-memory keychain whose writes, once held, wait until released, as a desktop keychain's
// writes take their time: what runs meanwhile (a sign-out) can be made to come first.
class HeldKeychain : public QObject, public InMemoryKeychain
{
    Q_OBJECT
public:
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        Q_EMIT released(true);
    }
    // Writes waiting for the release.
    int waitingWrites() const { return m_waiting; }

    QCoro::Task<> write(QString key, QString value) override
    {
        if (m_held) {
            ++m_waiting;
            co_await NextEmission(this, &HeldKeychain::released);
            --m_waiting;
        }
        co_await InMemoryKeychain::write(key, value);
    }

Q_SIGNALS:
    void released(bool);

private:
    bool m_held = false;
    int m_waiting = 0;
};
