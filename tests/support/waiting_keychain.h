#pragma once

#include "foundation/coro/next_emission.h"
#include "support/in_memory_keychain.h"

#include <QObject>

#include <optional>

// An in-memory keychain whose every call waits until answer(), as a desktop keyring's calls wait
// while it asks for a password; never answered, it stands for a keyring that hangs. Asked why it
// waits, it tells the wait it was made with, or, made without one, does not answer that either.
class WaitingKeychain : public QObject, public InMemoryKeychain
{
    Q_OBJECT
public:
    explicit WaitingKeychain(std::optional<KeychainWait> why = std::nullopt) : m_why(why) {}

    void answer()
    {
        m_answered = true;
        Q_EMIT answered(true);
    }
    // Calls waiting for the answer.
    int waitingCalls() const { return m_waiting; }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await untilAnswered();
        co_return co_await InMemoryKeychain::read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await untilAnswered();
        co_await InMemoryKeychain::write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await untilAnswered();
        co_await InMemoryKeychain::remove(key);
    }
    QCoro::Task<KeychainWait> whyWaiting() override
    {
        if (!m_why)
            co_await NextEmission(this, &WaitingKeychain::never);
        co_return m_why.value_or(KeychainWait::NotAnswering);
    }

Q_SIGNALS:
    void answered(bool);
    void never(bool);

private:
    QCoro::Task<> untilAnswered()
    {
        if (m_answered)
            co_return;
        ++m_waiting;
        co_await NextEmission(this, &WaitingKeychain::answered);
        --m_waiting;
    }

    std::optional<KeychainWait> m_why;
    bool m_answered = false;
    int m_waiting = 0;
};
