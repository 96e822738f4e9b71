/*
 * Turns an icon URL into bytes by way of a disk file: the URL is hashed to a file name, a fresh
 * file answers at once, and otherwise the icon is downloaded, stored and returned. Age is judged
 * by modification time alone, so no index has to be kept in step with the directory. Members are
 * touched on the calling thread, while the workers get copies of paths and bytes. A stale file is
 * passed over when read and stays on disk until a new download replaces it or an eviction or
 * clear() removes it.
 */
#include "features/favicon/data/favicon_cache_service.h"

#include "core/network/service_http_client.h"
#include "platform/platform_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace {

constexpr char kDirName[] = "favicons_v3";
// An earlier version named its files after the sites.
constexpr char kClearNamedDir[] = "favicons_v2";

// Icons are a few kilobytes; a service sending more is not sending an icon.
constexpr qint64 kMaxIconBytes = qint64(1) << 20;

// Answers nothing for a missing, stale or unopenable file, which sends getOrFetch on to the
// network.
std::optional<QByteArray> readFresh(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    // 48 hours are 172800 seconds: at noon on the 3rd the cutoff is noon on the 1st, and a file
    // stamped exactly then is already stale.
    const QDateTime cutoff = now.addSecs(-std::chrono::seconds(FaviconCacheService::kLifetime).count());
    if (!modified.isValid() || modified <= cutoff)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // Written aside and renamed over the old file: a reader never sees half an icon.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Leaving before commit() discards the temporary file and keeps the old icon in place.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

FaviconCacheService::FaviconCacheService(QString cacheRoot, FaviconFetchLimits limits)
    : m_root(std::move(cacheRoot)), m_limits(limits)
{
}

FaviconCacheService::~FaviconCacheService() = default;

QString FaviconCacheService::keyFor(const QString &url)
{
    // The digest gives 64 hex digits, so each name has 68 characters and no character of the URL
    // that a path could not hold. The exact text is hashed: two spellings of one URL get two
    // files.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()) + QStringLiteral(".ico");
}

QCoro::Task<std::optional<QByteArray>> FaviconCacheService::getOrFetch(QString url)
{
    QString path;
    try {
        // Worked out before the first wait because it uses and may set m_dir. A directory that
        // cannot be made counts as no icon.
        path = QDir(cacheDir()).filePath(keyFor(url));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    // Nothing of the service is used after the first wait: the caller may drop it meanwhile.
    if (!m_client) {
        m_client = createServiceHttpClient({.connectTimeoutMs = m_limits.connectMs,
                                            .receiveTimeoutMs = m_limits.responseMs,
                                            .maxBodyBytes = kMaxIconBytes,
                                            .bodyTimeoutMs = m_limits.bodyMs});
    }
    // This copy keeps the client alive through the download even if the service is destroyed
    // during a wait.
    const std::shared_ptr<HttpClient> client = m_client;
    // A file's age is its modification time, which the file system stamps from the system's
    // clock: it is measured against the same clock.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path, now] { return readFresh(path, now); });
    std::optional<QByteArray> fresh = co_await reading;
    if (fresh)
        co_return fresh;

    HttpRequestOptions options;
    options.headers = {{"accept", "image/*"}};
    QByteArray body;
    try {
        QCoro::Task<HttpResponse> fetching = client->get(url, options);
        const HttpResponse response = co_await fetching;
        if (response.status != 200)
            co_return std::nullopt;
        body = response.body;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (body.isEmpty())
        co_return std::nullopt;
    QFuture<bool> writing = QtConcurrent::run([path, body] { return writeWhole(path, body); });
    const bool written = co_await writing;
    if (!written)
        co_return std::nullopt;
    co_return body;
}

QString FaviconCacheService::rootDir() const
{
    return m_root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : m_root;
}

QString FaviconCacheService::cacheDir()
{
    // A filled m_dir marks the directory as ready, so the clean-up and mkpath below are not
    // repeated for each icon.
    if (!m_dir.isEmpty())
        return m_dir;
    const QDir root(rootDir());
    QDir(root.filePath(QLatin1String(kClearNamedDir))).removeRecursively();
    const QString dir = root.filePath(QLatin1String(kDirName));
    if (!QDir().mkpath(dir))
        throw PlatformError(QStringLiteral("favicon_cache"), QStringLiteral("cannot create ") + dir);
    // Set only once the directory exists, so that after a failure the next call tries again.
    m_dir = dir;
    return m_dir;
}

QCoro::Task<bool> FaviconCacheService::clear()
{
    // Forgotten first, so that the next cacheDir() makes the directory again instead of answering
    // a path that is gone.
    m_dir.clear();
    const QDir root(rootDir());
    const QStringList dirs{root.filePath(QLatin1String(kDirName)), root.filePath(QLatin1String(kClearNamedDir))};
    QFuture<bool> removing = QtConcurrent::run([dirs] {
        // In the loop the removal stands left of the &&, so the second directory is tried even
        // when the first one fails.
        bool removed = true;
        for (const QString &dir : dirs)
            removed = QDir(dir).removeRecursively() && removed;
        return removed;
    });
    co_return co_await removing;
}

int FaviconCacheService::evictExpiredIn(const QString &dir, const QDateTime &now)
{
    // Checked beforehand because the iterator reports no error: an unreadable directory would look
    // like an empty one.
    const QFileInfo info(dir);
    if (!info.isDir() || !info.isReadable())
        throw PlatformError(QStringLiteral("favicon_cache"), QStringLiteral("cannot list ") + dir);
    // A file exactly as old as the lifetime is kept here, although readFresh no longer serves it;
    // the next pass finds it older and deletes it.
    const QDateTime cutoff = now.addSecs(-std::chrono::seconds(kLifetime).count());
    int deleted = 0;
    // Plain files only: links and subdirectories are not the cache's own entries.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QDateTime modified = it.fileInfo().lastModified();
        if (!modified.isValid() || modified >= cutoff)
            continue;
        if (QFile::remove(it.filePath()))
            ++deleted;
    }
    return deleted;
}

QCoro::Task<> FaviconCacheService::evictExpired()
{
    const QString dir = cacheDir();
    // Against the system's clock, which stamped the files' modification times.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFuture<int> running = QtConcurrent::run([dir, now] { return evictExpiredIn(dir, now); });
    co_await running; // rethrows a failure of the listing
}
