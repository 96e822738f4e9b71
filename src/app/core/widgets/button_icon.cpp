/*
 * Paints a glyph at the left of a wider transparent pixmap, once for normal and once for double
 * pixel density, and sets the result as the button's icon.
 */
#include "core/widgets/button_icon.h"

#include "core/widgets/svg_icon.h"

#include <QAbstractButton>
#include <QPainter>

void setButtonIcon(QAbstractButton *button, const QString &name, const QColor &color, int size)
{
    constexpr int kGap = 8;
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        // Size 18 at ratio 2 makes 52 × 36 device pixels, which the ratio set next turns back into
        // 26 × 18 logical ones.
        QPixmap padded(QSize(size + kGap, size) * ratio);
        padded.setDevicePixelRatio(ratio);
        padded.fill(Qt::transparent);
        QPainter painter(&padded);
        painter.drawPixmap(0, 0, SvgIcon::pixmap(name, color, size, ratio));
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        result.addPixmap(padded);
    }
    button->setIcon(result);
    button->setIconSize(QSize(size + kGap, size));
}
