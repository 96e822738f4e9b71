/*
 * Reduces a foreign file name to a bare one and writes bytes under it in the private temporary
 * directory. Exclusive creation settles whether a name is free, with no separate check that
 * another process could overtake. After a failed write or close the partial file is removed before
 * the error is thrown.
 */
#include "platform/files/private_temp_file.h"

#include "platform/files/private_temp_dir.h"
#include "platform/platform_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNameAttempts = 1000;

[[noreturn]] void fail(int error)
{
    throw PlatformError(QStringLiteral("temp_file_unavailable"), QString::fromLocal8Bit(std::strerror(error)));
}

// "report.pdf" → "report (2).pdf"; a leading point belongs to the name (".profile (2)").
QString numbered(const QString &baseName, int number)
{
    // The first point after the start counts, so "archive.tar.gz" becomes "archive (2).tar.gz".
    const qsizetype point = baseName.indexOf(QLatin1Char('.'), 1);
    const QString mark = QStringLiteral(" (%1)").arg(number);
    return point < 0 ? QString(baseName + mark) : baseName.left(point) + mark + baseName.mid(point);
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A signal interrupted the call before anything was written, so it is simply repeated. A
        // short write moves the offset on and the loop sends the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        written += n;
    }
}

} // namespace

std::optional<QString> privateTempBaseName(const QString &fileName)
{
    // Without a "/" lastIndexOf gives -1, so the whole name is kept.
    QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    // Done before the comparison, so a "." padded with NULs is refused too.
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

QString writePrivateTempFile(const QString &baseName, const QByteArray &bytes)
{
    const QString dir = privateTempDirPath();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString path = dir + QLatin1Char('/') + (attempt == 1 ? baseName : numbered(baseName, attempt));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        // Only a taken name leads to the next number; other errors would recur with each name.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            fail(errno);
        try {
            // The mode asked for at creation passes through the umask; this one does not.
            if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
                fail(errno);
            writeAll(fd, bytes);
        } catch (...) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            throw;
        }
        if (::close(fd) != 0) {
            // Saved because unlink may overwrite errno. A close can still report a write that
            // failed late, so the file is not kept.
            const int error = errno;
            ::unlink(QFile::encodeName(path).constData());
            fail(error);
        }
        return path;
    }
    fail(EEXIST);
}
