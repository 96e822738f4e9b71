#pragma once

#include "core/theme/color_scheme.h"

#include <QProxyStyle>

// Check boxes and radio buttons in the theme's colours. The platform style draws their frames
// from the window colour, which on the dark surfaces leaves an unchecked box or ring barely
// visible; here the frame is the scheme's outline (at least 3:1 against every surface) and a
// checked one is filled with the primary colour.
class ControlStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ControlStyle(const ColorScheme &scheme);

    void setScheme(const ColorScheme &scheme) { m_scheme = scheme; }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    ColorScheme m_scheme;
};
