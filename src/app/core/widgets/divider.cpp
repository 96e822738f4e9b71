/*
 * Makes a line one pixel thick from a QFrame without a frame shape, leaving its colour to the
 * divider role and its length to the layout.
 */
#include "core/widgets/divider.h"

#include "core/theme/color_roles.h"

#include <QFrame>

QFrame *newDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    ColorRoles::setRole(line, ColorRoles::kDivider);
    return line;
}
