#pragma once

#include "platform/instance/instance_guard.h"

#include <QLockFile>

#include <chrono>
#include <map>
#include <memory>

class Clock;
class ClockTimer;
class QLocalServer;
class QLocalSocket;

// How long the hand-over waits and how much it lets wait on it.
struct HandOverLimits
{
    // A later start tries this often, this long apart, while the first may still be starting
    // (its lock is taken before its socket listens)...
    int connectAttempts = 12;
    int connectWaitMs = 250;
    // ...and then waits this long for the first copy to say it has shown itself.
    int answerWaitMs = 5000;
    // The first copy closes a connection that has said nothing this long after it came...
    std::chrono::milliseconds idleLimit{2000};
    // ...and keeps no more than this many waiting at once: one more is closed as it comes.
    int maxWaiting = 8;
};

// The guard over a lock file in the profile's data directory, which decides who is first (a
// lock left by a killed process counts as free), and a local socket in a directory of this
// user's alone, over which a later start asks the first to show itself.
class LocalInstanceGuard : public InstanceGuard
{
    Q_OBJECT
public:
    // The idle time-out of a connection runs on `clock` (the system's when none is given).
    explicit LocalInstanceGuard(const QString &dataDir, QObject *parent = nullptr, HandOverLimits limits = {},
                                std::shared_ptr<Clock> clock = nullptr);
    ~LocalInstanceGuard() override;

    Claim claim() override;
    QString errorText() const override { return m_error; }

    // The lock file and the socket of a data directory. The socket lies in the user's runtime
    // directory, or without one in a directory of its own inside the data directory; never in a
    // directory others may write.
    static QString lockFilePath(const QString &dataDir);
    static QString socketPath(const QString &dataDir);

private:
    Claim listen();
    Claim askFirstToShow();
    void accept();
    void close(QLocalSocket *socket);

    QString m_dataDir;
    QLockFile m_lock;
    HandOverLimits m_limits;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<QLocalServer> m_server;
    // The connections that wait for their line, each with its idle time-out.
    std::map<QLocalSocket *, std::unique_ptr<ClockTimer>> m_idleTimers;
    QString m_error;
};
