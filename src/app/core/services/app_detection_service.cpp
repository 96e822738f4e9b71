/*
 * Decides whether the program for a URI scheme is present and where, and guards the path a user
 * may set for it. Detection stops at the first source that gives an answer. The same path check
 * serves both directions: detect() judges a stored path with it, since the file may have changed
 * since it was saved, and setCustomPath() applies it before anything is written.
 */
#include "core/services/app_detection_service.h"

#include "core/errors.h"
#include "core/storage/secure_storage_service.h"
#include "platform/program/program_runner.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// An application bundle is a directory; a program is a file. Either counts.
bool existsAt(const QString &path)
{
    return QFileInfo::exists(path);
}

} // namespace

std::optional<QString> appPathRejection(const QString &path)
{
    const QFileInfo file(path);
    // The order decides which code is reported. A missing path would also fail the two later
    // tests, and a directory often has its execute permission set, so the file test has to come
    // before the executable one. A link whose target is gone counts as missing, because exists()
    // follows links.
    if (!file.exists())
        return kAppPathMissing;
    if (!file.isFile())
        return kAppPathNotAFile;
    if (!file.isExecutable())
        return kAppPathNotExecutable;
    return std::nullopt;
}

QHash<QString, QStringList> AppDetectionService::linuxLocations()
{
    return {
        {QStringLiteral("anydesk"), {QStringLiteral("/usr/bin/anydesk"), QStringLiteral("/usr/local/bin/anydesk")}},
        {QStringLiteral("teamviewer"),
         {QStringLiteral("/usr/bin/teamviewer"), QStringLiteral("/usr/local/bin/teamviewer")}},
        {QStringLiteral("rdp"),
         {QStringLiteral("/usr/bin/xfreerdp"), QStringLiteral("/usr/bin/rdesktop"),
          QStringLiteral("/usr/bin/freerdp")}},
    };
}

AppDetectionService::AppDetectionService(SecureStorageService &storage, ProgramRunner &runner,
                                         QHash<QString, QStringList> knownLocations)
    : m_storage(storage), m_runner(runner), m_knownLocations(std::move(knownLocations))
{
}

QCoro::Task<AppInstallStatus> AppDetectionService::detect(QString scheme)
{
    AppInstallStatus status{scheme};
    auto reading = m_storage.getAppCustomPath(scheme);
    const std::optional<QString> custom = co_await reading;
    // An empty stored path counts as no path, the same rule as in hasCustomPath(), and lets the
    // search go on.
    if (custom && !custom->isEmpty()) {
        // The user's choice stands alone: nothing else is searched, even when it is gone. It counts
        // as installed only while the launcher can start it.
        status.customPath = custom;
        status.installed = !appPathRejection(*custom);
        co_return status;
    }
    // A scheme without an entry yields an empty list: "supremo" has none in linuxLocations(), so
    // with that table it goes straight on to "which".
    for (const QString &location : m_knownLocations.value(scheme)) {
        if (existsAt(location)) {
            status.installed = true;
            status.detectedPath = location;
            co_return status;
        }
    }
    // The scheme itself serves as the program name, so "supremo" is looked up as `which supremo`.
    auto searching = m_runner.run(QStringLiteral("which"), {scheme}, 3s);
    const ProgramResult which = co_await searching;
    // The output of "which" ends with a line break, which would otherwise become part of the path.
    const QString found = QString::fromUtf8(which.standardOutput).trimmed();
    if (which.succeeded() && !found.isEmpty()) {
        status.installed = true;
        status.detectedPath = found;
    }
    co_return status;
}

QCoro::Task<> AppDetectionService::setCustomPath(QString scheme, std::optional<QString> path)
{
    // A missing path and one made only of spaces both become an empty string here, so both take
    // the removal branch.
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        auto removing = m_storage.deleteAppCustomPath(scheme);
        co_await removing;
    } else {
        if (const std::optional<QString> rejection = appPathRejection(trimmed))
            throw CodedException(*rejection);
        auto saving = m_storage.saveAppCustomPath(scheme, trimmed);
        co_await saving;
    }
}

const Provider<AppDetectionService> appDetectionServiceProvider{[](Ref &ref) {
    return std::make_shared<AppDetectionService>(ref.read(secureStorageProvider), ref.read(programRunnerProvider));
}};
