#pragma once

#include "platform/state/provider.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

// Site icons kept on disk, one file per icon, for 48 hours from their last download.
class FaviconCacheService
{
public:
    static constexpr std::chrono::hours lifetime{48};

    // `cacheRoot` empty: the application's cache directory of the platform.
    explicit FaviconCacheService(QString cacheRoot = {});

    // Deletes the expired icon files on a worker thread. Files that cannot be read or deleted
    // are skipped; a directory that cannot be created or listed ends it with that failure.
    QCoro::Task<> evictExpired();

    // The cache directory, created with its parents on first use.
    QString cacheDir();

    // Deletes every plain file directly in `dir` that was last modified more than the lifetime
    // before `now`; gives how many were deleted. Throws when `dir` cannot be listed.
    static int evictExpiredIn(const QString &dir, const QDateTime &now);

private:
    QString m_root;
    QString m_dir;
};

inline const Provider<FaviconCacheService> faviconCacheServiceProvider{
    [](Ref &) { return std::make_shared<FaviconCacheService>(); }};
