#pragma once

#include "foundation/state/provider.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class AutoFillSlot;
class Clock;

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
class PreviousApplicationTracker
{
public:
    virtual ~PreviousApplicationTracker() = default;
    // None while the host has recorded no other application or cannot say.
    virtual QCoro::Task<std::optional<PreviousApplication>> previousApplication() = 0;
};

// Asks the auto-fill that the host installed in this process; while it has none, it cannot say.
class HostPreviousApplicationTracker : public PreviousApplicationTracker
{
public:
    explicit HostPreviousApplicationTracker(AutoFillSlot &slot) : m_slot(slot) {}
    QCoro::Task<std::optional<PreviousApplication>> previousApplication() override;

private:
    AutoFillSlot &m_slot; // owned by the same container
};

// Waits until a program known by `names` has become the active application after `since`
// (the tracker's answer before the launch), looking every `interval`; false at `limit`.
QCoro::Task<bool> waitForLaunchedApplication(PreviousApplicationTracker &tracker, Clock &clock,
                                             std::optional<PreviousApplication> since, QStringList names,
                                             std::chrono::milliseconds limit,
                                             std::chrono::milliseconds interval = std::chrono::milliseconds(250));

extern const Provider<PreviousApplicationTracker> previousApplicationTrackerProvider;
