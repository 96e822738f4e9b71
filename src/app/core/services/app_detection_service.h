#pragma once

#include "foundation/state/provider.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class ProgramRunner;
class SecureStorageService;

// Whether the application of a URI scheme is installed, and where.
struct AppInstallStatus
{
    QString scheme;
    bool installed = false;
    std::optional<QString> detectedPath;
    std::optional<QString> customPath;

    bool hasCustomPath() const { return customPath && !customPath->isEmpty(); }
    // The custom path when one is set, else where the search found the application.
    std::optional<QString> effectivePath() const { return hasCustomPath() ? customPath : detectedPath; }
    bool operator==(const AppInstallStatus &) const = default;
};

// The failure codes of a custom path the launcher could not start: it starts only an executable
// regular file.
inline const QString kAppPathMissing = QStringLiteral("app_path_missing");
inline const QString kAppPathNotAFile = QStringLiteral("app_path_not_a_file");
inline const QString kAppPathNotExecutable = QStringLiteral("app_path_not_executable");
// One of the codes above, or none when the path names an executable regular file (a link to one
// counts as one).
std::optional<QString> appPathRejection(const QString &path);

// Finds the application of a scheme: the user's own path first, then the known install
// locations, then "which".
class AppDetectionService
{
public:
    // Where the remote-control applications are installed on Linux, searched in this order.
    static QHash<QString, QStringList> linuxLocations();

    AppDetectionService(SecureStorageService &storage, ProgramRunner &runner,
                        QHash<QString, QStringList> knownLocations = linuxLocations());

    // Fails only when the setting cannot be read; every failure of "which" means not found.
    QCoro::Task<AppInstallStatus> detect(QString scheme);
    // A path blank after trimming removes the setting. Any other path must name a program the
    // launcher can start: otherwise it fails with the code of appPathRejection and the stored
    // path stays as it was.
    QCoro::Task<> setCustomPath(QString scheme, std::optional<QString> path);

private:
    SecureStorageService &m_storage; // owned by the same container
    ProgramRunner &m_runner;
    QHash<QString, QStringList> m_knownLocations;
};

extern const Provider<AppDetectionService> appDetectionServiceProvider;
