#include "features/favicon/data/favicon_cache_service.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

FaviconCacheService::FaviconCacheService(QString cacheRoot) : m_root(std::move(cacheRoot)) {}

QString FaviconCacheService::cacheDir()
{
    if (!m_dir.isEmpty())
        return m_dir;
    const QString root = m_root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                          : m_root;
    const QString dir = QDir(root).filePath(QStringLiteral("favicons_v2"));
    if (!QDir().mkpath(dir))
        throw PlatformError(QStringLiteral("favicon_cache"), QStringLiteral("cannot create ") + dir);
    m_dir = dir;
    return m_dir;
}

int FaviconCacheService::evictExpiredIn(const QString &dir, const QDateTime &now)
{
    const QFileInfo info(dir);
    if (!info.isDir() || !info.isReadable())
        throw PlatformError(QStringLiteral("favicon_cache"), QStringLiteral("cannot list ") + dir);
    const QDateTime cutoff = now.addSecs(-std::chrono::seconds(lifetime).count());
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
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFuture<int> running = QtConcurrent::run([dir, now] { return evictExpiredIn(dir, now); });
    co_await running; // rethrows a failure of the listing
}
