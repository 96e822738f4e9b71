#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;

// The icon of a button that has a text too: the style sets the text right against the icon, so
// the glyph (see SvgIcon) comes with a gap after it, and the button's icon size is set to match.
void setButtonIcon(QAbstractButton *button, const QString &name, const QColor &color, int size = 18);
