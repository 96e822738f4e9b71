/*
 * Draws the icon of a URI's site, or the fallback pixmap until one is decoded. The widget keeps no
 * image of its own: each paint asks the shared icons, and their signal triggers the next paint.
 */
#include "features/favicon/presentation/favicon_widget.h"

#include "features/favicon/domain/favicon_url.h"
#include "features/favicon/presentation/favicon_images.h"

#include <QPainter>

#include <cmath>

FaviconWidget::FaviconWidget(ProviderContainer &container, const QString &uri, const QPixmap &fallback, int size,
                             QWidget *parent)
    : QWidget(parent), m_images(container.read(faviconImagesProvider)), m_fallback(fallback), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_images, &FaviconImages::iconChanged, this, [this](const QString &site) {
        if (m_site == site)
            update();
    });
    m_uri = uri;
    m_site = faviconSiteFor(uri);
    // Asked for before the first paint, and not as a listed request, so keepOnly leaves it queued.
    if (m_site)
        m_images.icon(*m_site, devicePixels());
}

int FaviconWidget::devicePixels() const
{
    // Rounded up so that the icon is not short of pixels: size 15 at ratio 1.25 gives 18.75, hence
    // 19.
    return int(std::ceil(m_size * devicePixelRatioF()));
}

void FaviconWidget::setUri(const QString &uri)
{
    if (uri == m_uri)
        return;
    m_uri = uri;
    m_site = faviconSiteFor(uri);
    if (m_site)
        m_images.icon(*m_site, devicePixels());
    update();
}

bool FaviconWidget::showsIcon() const
{
    return m_site && m_images.status(*m_site, devicePixels()) == FaviconImages::Status::Ready;
}

void FaviconWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Asking again here also covers a changed pixel ratio, whose new size has a key of its own.
    QImage image = m_site ? m_images.icon(*m_site, devicePixels()) : QImage();
    if (image.isNull()) {
        p.drawPixmap(QRect(0, 0, m_size, m_size), m_fallback);
        return;
    }
    // Set on this copy; the shared icon in the cache keeps its own ratio.
    image.setDevicePixelRatio(devicePixelRatioF());
    const QSizeF shown = image.deviceIndependentSize();
    p.drawImage(QPointF((m_size - shown.width()) / 2, (m_size - shown.height()) / 2), image);
}
