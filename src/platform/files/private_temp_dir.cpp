/*
 * Chooses the base directory for temporary files and has ensurePrivateDirectory() create and check
 * it on every call, turning a reported problem into an exception.
 */
#include "platform/files/private_temp_dir.h"

#include "platform/files/private_directory.h"
#include "platform/platform_error.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString baseDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative value, or one naming no existing directory, falls through to the cache
    // location.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return runtime + QStringLiteral("/olvarin");
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp");
}

} // namespace

QString privateTempDirPath()
{
    const QString dir = baseDirectory();
    const QString problem = ensurePrivateDirectory(dir);
    if (!problem.isEmpty())
        throw PlatformError(QStringLiteral("temp_dir_unavailable"), problem);
    return dir;
}
