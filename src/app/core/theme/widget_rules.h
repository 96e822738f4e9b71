#pragma once

#include "core/theme/color_scheme.h"

#include <QString>

// The application sheet's rules for each kind of widget, in the colours of a scheme. The sheet
// (AppTheme::styleSheet) joins them in this order, then the roles' and the shapes' rules, which
// outweigh them where they tie.
namespace WidgetRules {

QString windows(const ColorScheme &scheme);
QString fields(const ColorScheme &scheme);
QString buttons(const ColorScheme &scheme);
QString parts(const ColorScheme &scheme);
QString itemViews(const ColorScheme &scheme);
QString chrome(const ColorScheme &scheme);

} // namespace WidgetRules
