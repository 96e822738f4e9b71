/*
 * Sets up a compact bold plain-text label in one private constructor, to which both public ones
 * delegate before they hand the colour to ColorRoles, as a role or as a tone.
 */
#include "core/widgets/badge.h"

#include "core/theme/color_roles.h"

Badge::Badge(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("badge"));
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    // Maximum makes the size hint the upper limit, so a layout with room to spare does not stretch
    // the badge.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

Badge::Badge(const QString &text, const char *colorRole, QWidget *parent) : Badge(text, parent)
{
    ColorRoles::setRole(this, colorRole);
}

Badge::Badge(const QString &text, Tone tone, QWidget *parent) : Badge(text, parent)
{
    ColorRoles::setTone(this, tone);
}
