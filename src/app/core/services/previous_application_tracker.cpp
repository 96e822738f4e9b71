#include "core/services/previous_application_tracker.h"

#include "platform/autofill/auto_fill.h"
#include "platform/clock/clock.h"

#include <QFileInfo>

bool PreviousApplication::isOneOf(const QStringList &names) const
{
    const QString program = QFileInfo(executable).fileName();
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        // "com.teamviewer.TeamViewer" names the program "TeamViewer".
        const QString last = name.section(QLatin1Char('.'), -1);
        for (const QString &candidate : {name, last}) {
            if (program.compare(candidate, Qt::CaseInsensitive) == 0
                || windowClass.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<PreviousApplication>> HostPreviousApplicationTracker::previousApplication()
{
    const AutoFill *autoFill = m_slot.installed();
    const std::optional<LastOtherApplication> last = autoFill ? autoFill->previousApplication() : std::nullopt;
    if (!last)
        co_return std::nullopt;
    PreviousApplication app;
    app.activation = last->activation;
    app.pid = last->owner.pid;
    app.executable = last->owner.executable;
    app.windowClass = last->owner.windowClass;
    co_return app;
}

// The tracker and the clock are services of the root container, which outlive the wait.
QCoro::Task<bool> waitForLaunchedApplication(PreviousApplicationTracker &tracker, Clock &clock,
                                             std::optional<PreviousApplication> since, QStringList names,
                                             std::chrono::milliseconds limit, std::chrono::milliseconds interval)
{
    const quint64 before = since ? since->activation : 0;
    for (std::chrono::milliseconds waited{0}; waited < limit; waited += interval) {
        co_await clock.sleep(interval);
        auto asking = tracker.previousApplication();
        const std::optional<PreviousApplication> app = co_await asking;
        // Only an activation after the launch counts: a window of the same program that was
        // active before may not be the one the launch opens.
        if (app && app->activation != before && app->isOneOf(names))
            co_return true;
    }
    co_return false;
}

const Provider<PreviousApplicationTracker> previousApplicationTrackerProvider{
    [](Ref &ref) -> std::shared_ptr<PreviousApplicationTracker> {
        return std::make_shared<HostPreviousApplicationTracker>(ref.read(autoFillSlotProvider));
    }};
