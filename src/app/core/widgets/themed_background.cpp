/*
 * Paints in three layers under a child widget: the window colour, the picture for the current
 * brightness, and the theme's veil. Each paint asks coverFor for the scaled picture, which is kept
 * until the asset or the pixel size changes. When a picture settles later, a signal brings the
 * repaint that picks it up.
 */
#include "core/widgets/themed_background.h"

#include "core/theme/app_theme.h"
#include "core/widgets/background_pictures.h"

#include <QPainter>
#include <QVBoxLayout>

ThemedBackground::ThemedBackground(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    connect(&BackgroundPictures::instance(), &BackgroundPictures::settled, this, [this](const QString &asset) {
        if (asset == assetFor(AppTheme::isDark()))
            update();
    });
}

QString ThemedBackground::assetFor(bool dark)
{
    return dark ? QStringLiteral(":/assets/images/bg_dark.png") : QStringLiteral(":/assets/images/bg_light.png");
}

const QPixmap &ThemedBackground::coverFor(const QString &asset)
{
    const qreal ratio = devicePixelRatioF();
    // The key is in device pixels: an 800×600 widget at ratio 1.5 needs 1200×900. A square picture
    // is then scaled to 1200×1200.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (asset == m_coverAsset && pixels == m_coverPixels)
        return m_cover;
    const QImage picture = BackgroundPictures::instance().picture(asset);
    m_cover = QPixmap();
    // Without a picture the key stays empty, so the next paint asks again instead of reusing the
    // null pixmap.
    m_coverAsset = picture.isNull() ? QString() : asset;
    m_coverPixels = pixels;
    if (picture.isNull() || pixels.isEmpty())
        return m_cover;
    // Cover the whole area, keeping proportions; what overflows is cropped when painted. Scaled
    // here once, not on every repaint of the screen above it, and handed over without a copy.
    m_cover = QPixmap::fromImage(picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    m_cover.setDevicePixelRatio(ratio);
    return m_cover;
}

void ThemedBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QPixmap &cover = coverFor(assetFor(AppTheme::isDark()));
    if (!cover.isNull()) {
        const QSizeF shown = cover.deviceIndependentSize();
        // The overflow is split evenly: an 800×800 cover on an 800×600 widget starts at y = -100.
        painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), cover);
    }
    painter.fillRect(rect(), AppTheme::backdropVeil(AppTheme::scheme()));
}
