/*
 * Gives fixed signal colours, of which only the favourite's depends on the scheme's brightness,
 * and writes colours as sheet text.
 */
#include "core/theme/signal_colors.h"

namespace SignalColors {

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
    // Alpha is written on the 0 to 255 scale: the scrim becomes rgba(0,0,0,89), about 35%.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace SignalColors
