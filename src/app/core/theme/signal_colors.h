#pragma once

#include "core/theme/color_scheme.h"

#include <QString>

// Colours outside the seed's palettes that screens signal with, for the brightness of the scheme
// in effect: the favourite star and the dimming behind a drawer. A warning is the scheme's own
// role pair, as an error is.
namespace SignalColors {

QColor favorite(const ColorScheme &scheme);
QColor scrim(const ColorScheme &scheme);
// The colour as a style sheet writes it, its transparency kept.
QString css(const QColor &color);

} // namespace SignalColors
