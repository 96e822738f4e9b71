/*
 * Runs detection for a fixed list of schemes and publishes the results as one list. The first
 * read, refresh() and setCustomPath() share detectAll(), so a complete set is published each time
 * and no single entry is patched.
 */
#include "core/services/app_install_notifier.h"

#include <vector>

// The results keep this order. The URI launcher also consults this list to decide which schemes
// may be started by path.
const QStringList AppInstallNotifier::kSchemes = {QStringLiteral("anydesk"), QStringLiteral("teamviewer"),
                                                  QStringLiteral("supremo"), QStringLiteral("rdp")};

QCoro::Task<AppInstallStatuses> AppInstallNotifier::build()
{
    auto detecting = detectAll();
    co_return co_await detecting;
}

QCoro::Task<AppInstallStatuses> AppInstallNotifier::detectAll()
{
    AppDetectionService &detection = ref().read(appDetectionServiceProvider);
    // All four start before the first is awaited: their "which" runs overlap.
    std::vector<QCoro::Task<AppInstallStatus>> runs;
    runs.reserve(kSchemes.size());
    for (const QString &scheme : kSchemes)
        runs.push_back(detection.detect(scheme));
    AppInstallStatuses statuses;
    // Awaiting in list order keeps the results in line with kSchemes, whichever run ends first. An
    // exception from one detection is rethrown here, so no partial list is returned.
    for (QCoro::Task<AppInstallStatus> &run : runs) {
        AppInstallStatus status = co_await run;
        statuses.append(std::move(status));
    }
    co_return statuses;
}

QCoro::Task<> AppInstallNotifier::refresh()
{
    setState(AsyncValue<AppInstallStatuses>::loading());
    auto detecting = detectAll();
    AppInstallStatuses statuses = co_await detecting;
    setState(AsyncValue<AppInstallStatuses>::data(std::move(statuses)));
}

QCoro::Task<> AppInstallNotifier::setCustomPath(QString scheme, std::optional<QString> path)
{
    AppDetectionService &detection = ref().read(appDetectionServiceProvider);
    auto storing = detection.setCustomPath(scheme, path);
    co_await storing;
    // Detection reads the path back from storage, so the write has to be finished by now. A
    // rejected path has already thrown above, and the published results stay as they were.
    auto detecting = detectAll();
    AppInstallStatuses statuses = co_await detecting;
    setState(AsyncValue<AppInstallStatuses>::data(std::move(statuses)));
}
