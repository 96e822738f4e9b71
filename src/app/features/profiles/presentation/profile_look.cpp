/*
 * Turns a profile's stored colour and code point into Qt drawing objects, going through the glyph
 * table for icons.
 */
#include "features/profiles/presentation/profile_look.h"

#include "core/widgets/svg_icon.h"

QColor profileColor(qint64 colorValue)
{
    // The low 32 bits are read as ARGB: 0xFF2196F3 is an opaque #2196F3.
    return QColor::fromRgba(QRgb(quint32(colorValue)));
}

QIcon profileIcon(qint64 iconCodePoint, const QColor &color, int size)
{
    return SvgIcon::icon(QString::fromLatin1(resolveProfileIcon(iconCodePoint).glyph), color, size);
}

QPixmap profilePixmap(qint64 iconCodePoint, const QColor &color, int size, qreal devicePixelRatio)
{
    return SvgIcon::pixmap(QString::fromLatin1(resolveProfileIcon(iconCodePoint).glyph), color, size, devicePixelRatio);
}
