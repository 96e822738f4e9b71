/*
 * Creates a directory if needed, then checks what really stands at the path, whether new or old,
 * and tightens its mode last. Only the final directory gets this treatment; parents are merely
 * created.
 */
#include "platform/files/private_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString ensurePrivateDirectory(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    QDir().mkpath(QFileInfo(dir).absolutePath());
    // EEXIST is no failure yet: the checks below decide whether the existing entry will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    // lstat: a link planted in place of the directory is refused, not followed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return QStringLiteral("%1 is not a directory of this user's").arg(dir);
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("cannot make %1 private").arg(dir);
    return QString();
}
