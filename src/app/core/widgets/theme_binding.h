#pragma once

#include "core/theme/color_scheme.h"

#include <functional>

class QEvent;
class QWidget;

// Runs switched whenever the application has switched between light and dark, as long as the
// widget lives. It runs from the event loop, once the palette and style sheet have reached every
// widget (and not in the middle of Qt's walk over them, which a rebuild of widgets would upset).
void onThemeSwitch(QWidget *widget, std::function<void()> switched);

// Runs apply with the colour scheme in force at once and again after every switch, so that
// icons tinted and colours set in code follow a theme change like the style sheet's colours do.
void bindTheme(QWidget *widget, std::function<void(const ColorScheme &)> apply);

// The brightness the application is switched to (a widget's own palette may lag behind when a
// style sheet set its background).
bool themeIsDark();
// Whether the event can change the widget's colours: its palette or its style changed.
bool isThemeChange(const QEvent *event);
