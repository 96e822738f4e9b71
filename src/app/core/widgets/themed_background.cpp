#include "core/widgets/themed_background.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

ThemedBackground::ThemedBackground(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

QString ThemedBackground::assetFor(bool dark)
{
    return dark ? QStringLiteral(":/assets/images/bg_dark.png") : QStringLiteral(":/assets/images/bg_light.png");
}

void ThemedBackground::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::isDark(this);
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Kept by the widget: the picture is larger than the pixmap cache holds, and decoding it
    // again on every repaint of the list above it stalled typing.
    const QString asset = assetFor(dark);
    if (asset != m_pictureAsset) {
        m_pictureAsset = asset;
        m_picture = QPixmap();
        if (!QPixmapCache::find(asset, &m_picture))
            m_picture.load(asset);
    }
    const QPixmap &picture = m_picture;
    if (!picture.isNull()) {
        // Cover the whole area, keeping proportions; crop what overflows.
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, picture);
    }
    painter.fillRect(rect(), AppTheme::backdropVeil(AppTheme::scheme(this)));
}
