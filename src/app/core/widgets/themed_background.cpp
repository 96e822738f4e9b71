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
    QPixmap picture;
    const QString asset = assetFor(dark);
    if (!QPixmapCache::find(asset, &picture) && picture.load(asset))
        QPixmapCache::insert(asset, picture);
    if (!picture.isNull()) {
        // Cover the whole area, keeping proportions; crop what overflows.
        const QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, picture);
    }
    painter.fillRect(rect(), dark ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 160));
}
