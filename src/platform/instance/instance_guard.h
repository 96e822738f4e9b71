#pragma once

#include <QObject>
#include <QString>

// One running copy of the application per profile: two copies writing one offline store would
// damage it. The first start of a profile claims it; a later start hands over to the first one,
// which is asked to show its window, and ends.
class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the profile's one copy; it hears later starts
        HandedOver,  // another copy runs and has shown itself: this one ends
        Unreachable, // another copy holds the profile but did not answer: this one ends and says so
        Failed,      // neither could be settled (see errorText)
    };

    using QObject::QObject;

    virtual Claim claim() = 0;
    // Why the last claim failed or the copy could not be reached, for the log.
    virtual QString errorText() const = 0;

Q_SIGNALS:
    // A later start of the same profile asks this copy to show its window.
    void raiseRequested();
};
