#pragma once

#include "core/theme/color_scheme.h"

#include <QString>

// Colours outside the seed's palettes that screens signal with, for the brightness of the scheme
// in effect: a warning (its text and icon, and the faint fill of its banner), the favourite star,
// and the dimming behind a drawer.
namespace SignalColors {

QColor warning(const ColorScheme &scheme);
QColor warningFill(const ColorScheme &scheme);
QColor favorite(const ColorScheme &scheme);
QColor scrim(const ColorScheme &scheme);
// The colour as a style sheet writes it, its transparency kept.
QString css(const QColor &color);

} // namespace SignalColors
