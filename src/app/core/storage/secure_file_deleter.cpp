/*
 * Overwrites files in place, truncates and unlinks them on a thread-pool thread. The deleting
 * methods go through wipeOnce(), which starts wipeFile() or joins a wipe of the same path already
 * running, and each reads the shared outcome its own way: deleteFile() wants Deleted, the two
 * removeFile variants accept Missing too. Steps report failure by throwing WipeError, which
 * wipeFile() turns into an outcome. cleanTempDir() lists the directory first and then wipes its
 * files one after another.
 */
#include "core/storage/secure_file_deleter.h"

#include "core/core_logging.h"
#include "core/errors.h"
#include "platform/files/private_temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the errno beside the message, so that wipeFile() can tell a file that vanished (ENOENT)
// from a real failure.
class WipeError : public std::runtime_error
{
public:
    WipeError(const char *step, int error)
        : std::runtime_error(std::string(step) + ": " + std::strerror(error)), m_error(error)
    {
    }
    int error() const { return m_error; }

private:
    int m_error;
};

enum class WipeOutcome {
    Deleted,
    // Not there, or removed meanwhile by someone else (another process cleaning the same file).
    Missing,
    Failed,
};

// Opens the existing regular file for writing without following a link and without
// blocking on a FIFO.
int openForWriting(const QByteArray &path, int extraFlags = 0)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        throw WipeError("open", errno);
    struct stat info
    {
    };
    // The type is checked again on the open descriptor, since the path may have been replaced
    // after wipeFile() looked at it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw WipeError("open", EINVAL);
    }
    return fd;
}

void writePass(const QByteArray &path, QByteArray &buffer)
{
    const int fd = openForWriting(path);
    qsizetype written = 0;
    while (written < buffer.size()) {
        // pwrite() may take fewer bytes than asked, so the loop goes on from `written`. An
        // interrupting signal only repeats the call, and a return of 0 sets no errno, hence the
        // EIO below.
        const ssize_t n = ::pwrite(fd, buffer.constData() + written, size_t(buffer.size() - written), off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw WipeError("write", error);
        }
        written += n;
    }
    // Without the flush a later pass could replace this one in the page cache, and only the last
    // would reach the disk.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw WipeError("flush", error);
    }
    ::close(fd);
}

WipeOutcome wipeFile(const QString &filePath, int passes)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return WipeOutcome::Missing;
    try {
        // A link throws here, so its target is never opened; the handler below then unlinks the
        // link itself, and the outcome is Failed.
        if (!S_ISREG(info.st_mode))
            throw WipeError("open", S_ISLNK(info.st_mode) ? ELOOP : EINVAL);
        if (info.st_size > 0) {
            QByteArray buffer;
            for (int pass = 1; pass <= passes; ++pass) {
                buffer = QByteArray(qsizetype(info.st_size), '\0');
                // With 3 passes, 1 and 2 are random and 3 is zeros; a single pass is zeros alone.
                if (pass < passes) {
                    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(buffer.data()),
                                                          buffer.size() / qsizetype(sizeof(quint32)));
                    // fillRange() works in whole 4-byte words: a 10-byte file gets 8 bytes from
                    // it, and bytes 8 and 9 from this loop.
                    for (qsizetype i = buffer.size() & ~qsizetype(3); i < buffer.size(); ++i)
                        buffer[i] = char(QRandomGenerator::system()->generate());
                }
                try {
                    writePass(path, buffer);
                } catch (...) {
                    SecureFileDeleter::zeroBytes(buffer);
                    throw;
                }
                SecureFileDeleter::zeroBytes(buffer);
            }
            // Truncated only after the overwriting: cutting the file first would free its blocks,
            // and the passes might then land on others.
            const int fd = openForWriting(path, O_TRUNC);
            ::close(fd);
        }
        if (::unlink(path.constData()) != 0)
            throw WipeError("delete", errno);
        return WipeOutcome::Deleted;
    } catch (const std::exception &e) {
        if (const auto *step = dynamic_cast<const WipeError *>(&e); step && step->error() == ENOENT)
            return WipeOutcome::Missing;
        qCWarning(lcSecureFileDeleter).noquote() << "deleteFile failed:" << displayTextOf(e);
        struct stat still
        {
        };
        if (::lstat(path.constData(), &still) == 0 && !S_ISDIR(still.st_mode))
            ::unlink(path.constData());
        return WipeOutcome::Failed;
    }
}

// The wipes under way, by path: two clean-ups of one file (the start-up's and a reset's) share
// one wipe instead of overwriting the file together until one finds it removed by the other.
QMutex runningWipesMutex;
QHash<QString, QFuture<WipeOutcome>> runningWipes;

QFuture<WipeOutcome> wipeOnce(const QString &path, int passes)
{
    // Made absolute so that a relative and an absolute spelling of one path meet; links in the
    // path are not resolved.
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&runningWipesMutex);
    // Dropping finished wipes keeps the hash small and gives a file created again at the same path
    // a wipe of its own.
    runningWipes.removeIf([](const auto &wipe) { return wipe.value().isFinished(); });
    if (const auto running = runningWipes.constFind(key); running != runningWipes.cend())
        return *running;
    // Started under the lock, so no second caller can slip in between the look-up and the insert.
    // A caller that joins gets the pass count of the first.
    QFuture<WipeOutcome> wipe = QtConcurrent::run([path, passes] { return wipeFile(path, passes); });
    runningWipes.insert(key, wipe);
    return wipe;
}

// Plain files directly inside `dir`, found without following any link.
QStringList plainFilesIn(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        throw WipeError("list", errno);
    // On success the stream owns the descriptor and closedir() closes both; on failure the
    // descriptor is still ours to close.
    DIR *listing = ::fdopendir(dirFd);
    if (!listing) {
        const int error = errno;
        ::close(dirFd);
        throw WipeError("list", error);
    }
    QStringList files;
    while (const dirent *entry = ::readdir(listing)) {
        struct stat info
        {
        };
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            files << dir + QLatin1Char('/') + QFile::decodeName(entry->d_name);
    }
    ::closedir(listing);
    return files;
}

} // namespace

QCoro::Task<bool> SecureFileDeleter::deleteFile(QString path, int passes)
{
    QFuture<WipeOutcome> done = wipeOnce(path, passes);
    co_return co_await done == WipeOutcome::Deleted;
}

QCoro::Task<bool> SecureFileDeleter::removeFile(QString path, int passes)
{
    QFuture<WipeOutcome> done = wipeOnce(path, passes);
    co_return co_await done != WipeOutcome::Failed;
}

bool SecureFileDeleter::removeFileNow(const QString &path, int passes)
{
    return wipeOnce(path, passes).result() != WipeOutcome::Failed;
}

QCoro::Task<int> SecureFileDeleter::cleanTempDir()
{
    int wiped = 0;
    QStringList files;
    try {
        files = plainFilesIn(privateTempDirPath());
    } catch (const std::exception &e) {
        qCWarning(lcSecureFileDeleter).noquote() << "cleanTempDir failed:" << displayTextOf(e);
        co_return 0;
    }
    for (const QString &file : files) {
        if (co_await deleteFile(file))
            ++wiped;
    }
    co_return wiped;
}

void SecureFileDeleter::zeroBytes(QByteArray &bytes)
{
    // explicit_bzero() is kept even when the buffer is never read again, where a plain memset()
    // could be optimised away.
    if (!bytes.isEmpty())
        ::explicit_bzero(bytes.data(), size_t(bytes.size()));
}
