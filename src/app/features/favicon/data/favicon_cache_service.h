#pragma once

#include "foundation/state/provider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class HttpClient;

// How long a download may take in each phase.
struct FaviconFetchLimits
{
    int connectMs = 5000;
    int responseMs = 5000; // from the request to the answer's head
    int bodyMs = 5000;     // from the head to the last byte of the body
};

// Site icons kept on disk, one file per icon, for 48 hours from their last download. File names
// are hashes, so that the directory does not list the sites of the vault.
class FaviconCacheService
{
public:
    static constexpr std::chrono::hours kLifetime{48};

    // `cacheRoot` empty: the application's cache directory of the platform.
    explicit FaviconCacheService(QString cacheRoot = {}, FaviconFetchLimits limits = {});
    ~FaviconCacheService();

    // The icon's bytes: from a file younger than the lifetime, else downloaded (GET, "accept:
    // image/*") and kept. Nothing for any failure, a status other than 200 or an empty body;
    // then no file is written. Files are read and written on a worker thread.
    QCoro::Task<std::optional<QByteArray>> getOrFetch(QString url);

    // Deletes the expired icon files on a worker thread. Files that cannot be read or deleted
    // are skipped; a directory that cannot be created or listed ends it with that failure.
    QCoro::Task<> evictExpired();

    // The cache directory, created with its parents on first use. The directory of an earlier
    // version, whose file names held the sites in clear, is deleted then.
    QString cacheDir();

    // Deletes the cache directory with every icon in it (and that of an earlier version), on a
    // worker thread; the next icon makes it again. True when nothing of it is left.
    QCoro::Task<bool> clear();

    // Deletes every plain file directly in `dir` that was last modified more than the lifetime
    // before `now`; gives how many were deleted. Throws when `dir` cannot be listed.
    static int evictExpiredIn(const QString &dir, const QDateTime &now);

    // The file name of an icon URL: the hex SHA-256 of the URL (which names the site) and ".ico".
    static QString keyFor(const QString &url);

private:
    QString rootDir() const;

    QString m_root;
    QString m_dir;
    FaviconFetchLimits m_limits;
    std::shared_ptr<HttpClient> m_client;
};

inline const Provider<FaviconCacheService> faviconCacheServiceProvider{
    [](Ref &) { return std::make_shared<FaviconCacheService>(); }};
