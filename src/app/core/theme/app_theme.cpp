#include "core/theme/app_theme.h"

#include "core/theme/color_roles.h"
#include "core/theme/control_style.h"
#include "core/theme/shapes.h"
#include "core/theme/widget_rules.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <optional>

namespace {

QPalette paletteFor(const ColorScheme &s)
{
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerHigh);
    p.setColor(QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Light, s.surfaceContainerLow);
    QColor disabledText = s.onSurface;
    disabledText.setAlpha(97);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace

namespace AppTheme {

QString styleSheet(const ColorScheme &s)
{
    // Last, so that a role and then a shape outweigh the rules of the widget's kind they share
    // their weight with.
    return WidgetRules::windows(s) + WidgetRules::fields(s) + WidgetRules::buttons(s) + WidgetRules::parts(s)
           + WidgetRules::itemViews(s) + WidgetRules::chrome(s) + ColorRoles::styleRules(s) + Shapes::styleRules(s);
}

// The system's own brightness, read from the platform palette before ours replaces it.
bool &systemPrefersDark()
{
    static bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

namespace {

std::optional<ColorScheme> &applied()
{
    static std::optional<ColorScheme> scheme;
    return scheme;
}

} // namespace

const ColorScheme &current()
{
    std::optional<ColorScheme> &scheme = applied();
    if (!scheme)
        scheme = schemeFor(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
    return *scheme;
}

ColorScheme schemeFor(bool dark)
{
    return ColorScheme::fromSeed(QColor::fromRgba(kSeedColor), dark);
}

void apply(QApplication *app, bool dark)
{
    applyScheme(app, schemeFor(dark));
}

void applyScheme(QApplication *app, const ColorScheme &s)
{
    applyPalette(app, s);
    applySheet(app, s);
}

void applyPalette(QApplication *app, const ColorScheme &s)
{
    systemPrefersDark();
    // First, so that the widgets re-rendered on the palette's change read the new colours.
    applied() = s;
    // Before the palette: a new style resets it.
    static QPointer<ControlStyle> controls;
    if (!controls) {
        controls = new ControlStyle(s);
        app->setStyle(controls);
    } else {
        controls->setScheme(s);
    }
    // A new text for the style sheet in force would restyle every widget once for itself and once
    // more for each styled widget above it (Qt's restyle of a widget walks its children again):
    // in the windows' deep trees, ten times and more per widget. Taken off first, the sheet goes
    // on again as a new one, and each widget is restyled with it once, after a pass with the
    // plain style in between.
    if (!app->styleSheet().isEmpty())
        app->setStyleSheet(QString());
    app->setPalette(paletteFor(s));
    QFont font = app->font();
    font.setPointSizeF(10.5);
    app->setFont(font);
}

void applySheet(QApplication *app, const ColorScheme &s)
{
    app->setStyleSheet(styleSheet(s));
}

bool resolvesToDark(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    case ThemeMode::System: break;
    }
    return systemPrefersDark();
}

bool isDark()
{
    return current().dark;
}

ColorScheme scheme()
{
    return current();
}

QColor backdropVeil(const ColorScheme &scheme)
{
    QColor veil = scheme.surface;
    veil.setAlphaF(0.82f);
    return veil;
}

QColor selectedRowFill(const ColorScheme &scheme)
{
    QColor fill = scheme.primaryContainer;
    fill.setAlphaF(0.45f);
    return fill;
}

QColor hoveredRowFill(const ColorScheme &scheme)
{
    QColor fill = scheme.onSurface;
    fill.setAlphaF(0.05f);
    return fill;
}

QFont headlineFont(int pixelSize, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont titleFont(int pixelSize)
{
    return headlineFont(pixelSize, QFont::DemiBold);
}

void setCaptionFont(QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    widget->setFont(font);
}

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace AppTheme
