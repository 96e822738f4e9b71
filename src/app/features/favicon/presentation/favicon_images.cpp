/*
 * Serves decoded icons from memory and loads the absent ones in the background. A call to icon()
 * queues a request, pump() starts loads from the queue while slots are free, and load() fetches,
 * decodes, stores the result and emits iconChanged, upon which views ask again. A key of site and
 * size is in m_pending from queueing until its load ends or keepOnly drops it, which prevents
 * duplicate loads. The service URL is resolved before the first load. Coroutines check a shared
 * flag after their waits, since the object may be gone by then.
 */
#include "features/favicon/presentation/favicon_images.h"

#include "core/storage/secure_storage_service.h"
#include "features/favicon/data/favicon_cache_service.h"
#include "features/favicon/domain/favicon_url.h"

#include <QTimer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// Room for a few thousand list-sized icons.
constexpr int kMemoryBytes = 32 << 20;

// Runs on a worker. The longer side is fitted to `pixels`, up or down: a 64×32 icon asked for at
// 32 becomes 32×16. Bytes that are no image give a null image, which load() records as a failure.
QImage decodeIcon(const QByteArray &bytes, int pixels)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    if (image.width() != pixels || image.height() != pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A blank setting counts as unset and gives the default service.
QCoro::Task<QString> readServiceUrl(SecureStorageService *storage)
{
    const std::optional<QString> stored = co_await storage->getFaviconServiceUrl();
    co_return stored && !stored->trimmed().isEmpty() ? stored->trimmed()
                                                     : QString::fromLatin1(kDefaultFaviconServiceUrl);
}

} // namespace

FaviconImages::FaviconImages(std::shared_ptr<FaviconCacheService> cache, ServiceUrlSource serviceUrl, QObject *parent)
    : QObject(parent), m_cache(std::move(cache)), m_serviceUrlSource(std::move(serviceUrl)), m_images(kMemoryBytes)
{
    // Failure times are readings of this clock, so it has to run before the first request. It does
    // not follow changes of the system's time.
    m_clock.start();
}

// Suspended coroutines share this flag and stop at their next check instead of touching members
// that are gone.
FaviconImages::~FaviconImages()
{
    *m_alive = false;
}

QString FaviconImages::keyOf(const QString &site, int pixels)
{
    return site + QLatin1Char('@') + QString::number(pixels);
}

bool FaviconImages::failedRecently(const QString &key) const
{
    const auto it = m_failedAt.constFind(key);
    // A failure at 10000 ms blocks requests until 310000 ms, when the difference reaches 300000
    // and the key may be queued again.
    return it != m_failedAt.constEnd() && m_clock.elapsed() - *it < kRetryAfterMs;
}

// Only looks and never queues a load, unlike icon().
FaviconImages::Status FaviconImages::status(const QString &site, int pixels) const
{
    const QString key = keyOf(site, pixels);
    if (m_images.contains(key))
        return Status::Ready;
    if (m_pending.contains(key))
        return Status::Loading;
    if (failedRecently(key))
        return Status::Failed;
    return Status::Unknown;
}

QImage FaviconImages::icon(const QString &site, int pixels, bool listed)
{
    const QString key = keyOf(site, pixels);
    if (const QImage *image = m_images.object(key))
        return *image;
    if (m_pending.contains(key)) {
        // A view outside the list asks for it too: it stays queued whatever the list shows.
        if (!listed) {
            for (Request &request : m_queue) {
                if (request.site == site && request.pixels == pixels)
                    request.listed = false;
            }
        }
        return {};
    }
    if (failedRecently(key))
        return {};
    // The key goes in together with the request, so that the next paint finds it and does not
    // queue it twice.
    m_pending.insert(key);
    m_queue.append({site, pixels, listed});
    schedulePump();
    return {};
}

void FaviconImages::keepOnly(const QSet<QString> &sites)
{
    m_queue.removeIf([&](const Request &request) {
        if (!request.listed || sites.contains(request.site))
            return false;
        // Without this the key would count as loading for good and icon() would never queue it
        // again. Loads already started are no longer in the queue and run on.
        m_pending.remove(keyOf(request.site, request.pixels));
        return true;
    });
}

// Loads start from the event loop, not from inside a paint: a list that scrolls on in the same
// turn drops what it no longer shows before anything is sent.
void FaviconImages::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    // With `this` as context the timer does not fire after the object is destroyed.
    QTimer::singleShot(0, this, [this] {
        m_pumpScheduled = false;
        pump();
    });
}

void FaviconImages::pump()
{
    // Requests wait in the queue until the URL is known; resolveServiceUrl pumps again when it is.
    if (!m_serviceUrl) {
        if (!m_resolving)
            resolveServiceUrl();
        return;
    }
    while (m_inFlight < kMaxInFlight && !m_queue.isEmpty())
        load(m_queue.takeFirst());
}

QCoro::Task<> FaviconImages::resolveServiceUrl()
{
    m_resolving = true;
    const std::shared_ptr<bool> alive = m_alive;
    QString url;
    try {
        QCoro::Task<QString> reading = m_serviceUrlSource();
        url = co_await reading;
    } catch (const std::exception &) {
        // Without the setting the public service is the one meant.
        url = QString::fromLatin1(kDefaultFaviconServiceUrl);
    }
    if (!*alive)
        co_return;
    m_resolving = false;
    m_serviceUrl = url;
    pump();
}

QCoro::Task<> FaviconImages::load(Request request)
{
    // Counted before any wait, so the loop in pump() sees the slot taken as soon as the call
    // returns.
    ++m_inFlight;
    const std::shared_ptr<bool> alive = m_alive;
    const QString key = keyOf(request.site, request.pixels);
    QImage image;
    std::optional<QByteArray> bytes;
    // An empty URL means there is no service: nothing is fetched and the key is recorded as
    // failed.
    if (!m_serviceUrl->isEmpty()) {
        QCoro::Task<std::optional<QByteArray>> fetching = m_cache->getOrFetch(
            faviconUrlFor(request.site, *m_serviceUrl));
        bytes = co_await fetching;
    }
    if (bytes && !bytes->isEmpty()) {
        const int pixels = request.pixels;
        QFuture<QImage> decoding = QtConcurrent::run([data = *bytes, pixels] { return decodeIcon(data, pixels); });
        image = co_await decoding;
    }
    // Up to here only locals were used after a wait; the members below may be touched only while
    // the object lives.
    if (!*alive)
        co_return;
    --m_inFlight;
    m_pending.remove(key);
    if (image.isNull()) {
        m_failedAt.insert(key, m_clock.elapsed());
    } else {
        // Measured before the image is moved away. The size is its cost in the cache: 40×40 pixels
        // at 4 bytes take 6400 of the 33554432 bytes.
        const qsizetype bytesUsed = image.sizeInBytes();
        m_images.insert(key, new QImage(std::move(image)), int(std::max<qsizetype>(1, bytesUsed)));
    }
    // Sent after the result is stored and the key released, so a view that asks at once gets the
    // icon or the failure.
    Q_EMIT iconChanged(request.site);
    pump();
}

const Provider<FaviconImages> faviconImagesProvider{[](Ref &ref) {
    // Borrowed: the container keeps the disk cache for as long as these icons.
    std::shared_ptr<FaviconCacheService> cache(&ref.read(faviconCacheServiceProvider), [](FaviconCacheService *) {});
    SecureStorageService *storage = nullptr;
    try {
        storage = &ref.read(secureStorageProvider);
    } catch (const std::exception &) {
        // A container without the store (a screen shown on its own): no service, every icon
        // shows its fallback.
    }
    // The lambda is no coroutine itself: it passes the pointer on as a parameter, which the
    // coroutine's frame copies, so no wait depends on the lambda's captures.
    FaviconImages::ServiceUrlSource source = [storage]() -> QCoro::Task<QString> {
        if (!storage)
            return readyTask<QString>(QString());
        return readServiceUrl(storage);
    };
    return std::make_shared<FaviconImages>(std::move(cache), std::move(source));
}};
