#pragma once

#include "platform/keychain/keychain_backend.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class StartupPage;

// The first screen's watch over the keychain's first answer. Once the keychain has kept the screen
// waiting a while it asks the keychain why and shows that with the seconds left; at the bound it
// gives up, with what it learnt, and what the keychain answers later no longer counts.
class StartupKeychainWait : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        // How long Olvarin waits for the keychain at all.
        std::chrono::milliseconds bound{std::chrono::seconds(60)};
        // How long a quick answer may take before the screen says why it waits.
        std::chrono::milliseconds askWhyAfter{std::chrono::seconds(2)};
    };

    StartupKeychainWait(std::shared_ptr<KeychainBackend> keychain, StartupPage *page, Timing timing,
                        QObject *parent = nullptr);

    // The keychain answered in time: nothing more is asked or shown.
    void finish();
    bool gaveUp() const { return m_gaveUp; }
    // The bound in whole seconds, as the person is told it.
    int boundSeconds() const;

Q_SIGNALS:
    void gaveUpWaiting(KeychainWait why);

private:
    void askWhy();
    void showRemaining();
    void giveUp();

    std::shared_ptr<KeychainBackend> m_keychain;
    QPointer<StartupPage> m_page;
    Timing m_timing;
    QDeadlineTimer m_deadline;
    QTimer m_askTimer;
    QTimer m_tick;
    QTimer m_boundTimer;
    KeychainWait m_why = KeychainWait::NotAnswering;
    bool m_done = false;
    bool m_gaveUp = false;
};
