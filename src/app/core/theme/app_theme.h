#pragma once

#include "core/preferences/theme_mode.h"
#include "core/theme/color_scheme.h"

#include <QFont>

class QApplication;
class QWidget;

// The application's look for one brightness: a palette and a style sheet derived from the seed
// colour, shared by every screen. Widgets read their colours through scheme().
namespace AppTheme {

// Installs the palette and style sheet of the brightness on the application.
void apply(QApplication *app, bool dark);
// The same for any scheme, such as the target of a transition between brightnesses.
void applyScheme(QApplication *app, const ColorScheme &scheme);
// The two halves of applyScheme, each of which restyles every widget once, for a switch that
// gives each its own turn of the event loop: the first takes the style sheet off and puts the
// scheme's palette on (the scheme is current from then on), the second puts the scheme's sheet
// on. Between them the widgets show the plain style.
void applyPalette(QApplication *app, const ColorScheme &scheme);
void applySheet(QApplication *app, const ColorScheme &scheme);
ColorScheme schemeFor(bool dark);
// The brightness that the mode resolves to on this system.
bool resolvesToDark(ThemeMode mode);
// The scheme last applied to the application; before any, the one of the platform's brightness.
const ColorScheme &current();
// The colour scheme in effect on every screen: the application's current one. It is never read
// back from a widget's palette, which the sheet colours for the widget's role (a banner's fill)
// and which lags behind a theme switch until the widget is restyled.
ColorScheme scheme();
bool isDark();
QString styleSheet(const ColorScheme &scheme);

// What the screens paint behind their texts, kept here so that every text's contrast can be
// checked against what it really stands on.
// The veil over the background picture: the surface colour, nearly opaque, so that the picture
// shows through faintly while texts keep their contrast wherever they stand on it.
QColor backdropVeil(const ColorScheme &scheme);
// The fill of the selected row of a list or of the sidebar, and of a row under the pointer.
QColor selectedRowFill(const ColorScheme &scheme);
QColor hoveredRowFill(const ColorScheme &scheme);

// Type scale used by the screens.
QFont headlineFont(int pixelSize, int weight = QFont::Bold);
QFont titleFont(int pixelSize = 18);
// The small text of banners and captions.
void setCaptionFont(QWidget *widget);

// Dynamic properties understood by the style sheet.
inline constexpr char kVariantProperty[] =
    "variant"; // "filled" (default), "outlined", "text", "tonal", "danger" (destructive)
inline constexpr char kErrorProperty[] = "error"; // bool, on text fields
// A widget's role (core/theme/color_roles.h) is given through ColorRoles::setRole.

// The inset of a text button's label from its edges, for texts that line up with the labels.
inline constexpr int kTextButtonPadding = 12;

// Re-evaluates the style of a widget after one of the properties above changed.
void repolish(QWidget *widget);

} // namespace AppTheme
