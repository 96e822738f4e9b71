#include "core/services/previous_application_tracker.h"

#include "core/services/platform_auto_fill_service.h"
#include "platform/channel/method_channel.h"
#include "platform/clock/clock.h"

#include <QFileInfo>
#include <QVariantMap>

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
    MethodChannel channel = MethodChannel::borrowing(m_registry, HostAutoFillService::channelName);
    QVariant answer;
    try {
        auto asking = channel.invokeMethod(QStringLiteral("previousApplication"));
        answer = co_await asking;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = answer.toMap();
    PreviousApplication app;
    app.activation = map.value(QStringLiteral("activation")).toULongLong();
    app.pid = map.value(QStringLiteral("pid")).toLongLong();
    app.executable = map.value(QStringLiteral("executable")).toString();
    app.windowClass = map.value(QStringLiteral("windowClass")).toString();
    co_return app;
}

QCoro::Task<bool> waitForLaunchedApplication(IPreviousApplicationTracker &tracker, Clock &clock,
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

const Provider<IPreviousApplicationTracker> previousApplicationTrackerProvider{
    [](Ref &ref) -> std::shared_ptr<IPreviousApplicationTracker> {
        return std::make_shared<HostPreviousApplicationTracker>(ref.read(methodChannelRegistryProvider));
    }};
