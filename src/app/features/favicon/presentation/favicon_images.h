#pragma once

#include "foundation/state/provider.h"

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FaviconCacheService;

// The decoded site icons the screens draw, shared by every view of the process. Asking for an
// icon that is not decoded yet queues its load; at most kMaxInFlight loads run at once, bytes
// come through the disk cache and are decoded and scaled on a worker thread. A long list keeps
// only the requests of the rows it still shows (keepOnly), so a fast scroll does not leave a
// tail of downloads for rows that went by.
class FaviconImages : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 6;
    // A site whose icon failed is not asked again this soon, however often its row is drawn.
    static constexpr qint64 kRetryAfterMs = 5 * 60 * 1000;

    enum class Status { Unknown, Loading, Ready, Failed };

    // Gives the icon service's base URL; read once, before the first load.
    using ServiceUrlSource = std::function<QCoro::Task<QString>()>;

    FaviconImages(std::shared_ptr<FaviconCacheService> cache, ServiceUrlSource serviceUrl, QObject *parent = nullptr);
    ~FaviconImages() override;

    // The icon of a site at `pixels` × `pixels` device pixels when it is decoded, else a null
    // image, and then its load is queued unless it is under way or has failed. A `listed`
    // request may be dropped by keepOnly before its turn; any other stays queued.
    QImage icon(const QString &site, int pixels, bool listed = false);
    Status status(const QString &site, int pixels) const;

    // Drops the listed requests still waiting whose site is not in `sites`.
    void keepOnly(const QSet<QString> &sites);

    int inFlight() const { return m_inFlight; }
    int queued() const { return int(m_queue.size()); }

Q_SIGNALS:
    // The icon of the site has arrived or failed; views showing it draw again.
    void iconChanged(const QString &site);

private:
    struct Request
    {
        QString site;
        int pixels = 0;
        bool listed = false;
    };

    static QString keyOf(const QString &site, int pixels);
    bool failedRecently(const QString &key) const;
    void schedulePump();
    void pump();
    QCoro::Task<> load(Request request);
    QCoro::Task<> resolveServiceUrl();

    std::shared_ptr<FaviconCacheService> m_cache;
    ServiceUrlSource m_serviceUrlSource;
    std::optional<QString> m_serviceUrl;
    bool m_resolving = false;
    bool m_pumpScheduled = false;
    QList<Request> m_queue;
    QSet<QString> m_pending;           // keys queued or in flight
    QHash<QString, qint64> m_failedAt; // keys that gave no image, by the time they failed
    QCache<QString, QImage> m_images;
    int m_inFlight = 0;
    QElapsedTimer m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The process's icons over the disk cache and the configured icon service.
extern const Provider<FaviconImages> faviconImagesProvider;
