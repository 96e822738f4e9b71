#include "core/theme/signal_colors.h"

namespace SignalColors {

QColor warning(const ColorScheme &scheme)
{
    return scheme.dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xF5, 0x7C, 0x00);
}

QColor warningFill(const ColorScheme &scheme)
{
    QColor fill = warning(scheme);
    fill.setAlphaF(scheme.dark ? 0.16f : 0.12f);
    return fill;
}

QColor favorite(const ColorScheme &scheme)
{
    return scheme.dark ? QColor(0xFF, 0xCA, 0x28) : QColor(0xFF, 0xB3, 0x00);
}

QColor scrim(const ColorScheme &)
{
    return QColor(0, 0, 0, 89);
}

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace SignalColors
