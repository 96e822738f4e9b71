#pragma once

#include "platform/state/provider.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Clock;
class MethodChannelRegistry;

// The application other than Olvarin that was active last, as the host records it.
struct PreviousApplication
{
    quint64 activation = 0; // counts every activation of another application
    qint64 pid = 0;
    QString executable;  // the program's file name
    QString windowClass; // the window's class name

    // Whether it is one of the programs known by these names (desktop entry, executable,
    // scheme), compared without regard to case.
    bool isOneOf(const QStringList &names) const;
};

// The host's previous-application tracking, which launch-and-fill watches to see the window of
// the program it launched become the active one.
class IPreviousApplicationTracker
{
public:
    virtual ~IPreviousApplicationTracker() = default;
    // None while the host has recorded no other application or cannot say.
    virtual QCoro::Task<std::optional<PreviousApplication>> previousApplication() = 0;
};

// Asks the host's auto-fill plug-in: method "previousApplication" on "com.olvarin/autofill",
// answered with a map {"activation", "pid", "executable", "windowClass"} or no value. A host
// that does not know the method counts as "cannot say".
class HostPreviousApplicationTracker : public IPreviousApplicationTracker
{
public:
    explicit HostPreviousApplicationTracker(MethodChannelRegistry &registry) : m_registry(registry) {}
    QCoro::Task<std::optional<PreviousApplication>> previousApplication() override;

private:
    MethodChannelRegistry &m_registry; // owned by the same container
};

// Waits until a program known by `names` has become the active application after `since`
// (the tracker's answer before the launch), looking every `interval`; false at `limit`.
QCoro::Task<bool> waitForLaunchedApplication(IPreviousApplicationTracker &tracker, Clock &clock,
                                             std::optional<PreviousApplication> since, QStringList names,
                                             std::chrono::milliseconds limit,
                                             std::chrono::milliseconds interval = std::chrono::milliseconds(250));

extern const Provider<IPreviousApplicationTracker> previousApplicationTrackerProvider;
