#include "platform/files/private_temp_dir.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString baseDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return runtime + QStringLiteral("/olvarin");
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp");
}

} // namespace

QString privateTempDirPath()
{
    const QString dir = baseDirectory();
    const QByteArray path = QFile::encodeName(dir);
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw PlatformError(QStringLiteral("temp_dir_unavailable"), QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    // lstat: a link planted in place of the directory is refused, not followed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw PlatformError(QStringLiteral("temp_dir_unavailable"), dir);
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        throw PlatformError(QStringLiteral("temp_dir_unavailable"), dir);
    return dir;
}
