#pragma once

#include "core/theme/color_scheme.h"

#include <functional>

class QWidget;

// Runs apply with the colour scheme in force at once and again after every switch between light
// and dark, as long as the widget lives: the one way icons tinted and colours set in code follow a
// theme change like the style sheet's colours do. After a switch it runs from the event loop, once
// the palette and style sheet have reached every widget (and not in the middle of Qt's walk over
// them, which a rebuild of widgets would upset).
void bindTheme(QWidget *widget, std::function<void(const ColorScheme &)> apply);
