/*
 * Marks a widget with a shape name and supplies the style sheet rules that select on that name.
 * The two halves meet only in the text of the property, so a name changed on one side alone leaves
 * its widgets without their shape.
 */
#include "core/theme/shapes.h"

#include <QWidget>

namespace Shapes {

void setShape(QWidget *widget, const char *shape)
{
    // Only stores the name and asks for no restyle, so a widget that is already styled keeps its
    // old look until something restyles it.
    widget->setProperty(kShapeProperty, QString::fromLatin1(shape));
}

QString styleRules(const ColorScheme &s)
{
    // Only %1 (lines) and %2 (the switcher's fill) depend on the scheme. Rules on QLabel or a
    // button class do not match other kinds of widget, and the bars' chunks are rounded along with
    // their grooves.
    return QStringLiteral(R"(
QWidget[shape="small-box"] { border-radius: 8px; }
QWidget[shape="note"] { border-radius: 10px; }
QWidget[shape="box"] { border-radius: 12px; }
QLabel[shape="text-box"] { border-radius: 6px; padding: 10px; }
QLabel[shape="tag"] { border-radius: 8px; padding: 2px 8px; }
QLabel[shape="count"] { border-radius: 9px; padding: 1px 6px; font-size: 11px; }
QWidget[shape="pill"] { border-radius: 14px; }
QLabel[shape="avatar"] { border-radius: 22px; }
QLabel[shape="key-cap"] { border: 1px solid %1; border-radius: 4px; padding: 2px 6px; }
QLabel[shape="snack"] { border-radius: 8px; padding: 12px 16px; }
QPushButton[shape="option-chip"] { min-height: 32px; padding: 0 12px; border-radius: 8px; }
QPushButton[shape="compact-option-chip"] { min-height: 32px; padding: 0 8px; border-radius: 8px; }
QPushButton[shape="filter-chip"] { min-height: 0; padding: 3px 10px; border-radius: 10px; font-size: 12px; font-weight: normal; }
QPushButton[shape="choice-row"] { text-align: left; padding-left: 12px; }
QToolButton[shape="plain-toggle"]:checked { background: transparent; }
QToolButton[shape="switcher"] { border-radius: 20px; padding: 3px 10px; font-weight: 600; font-size: 12px; background: %2; border: 1px solid %1; }
QProgressBar[shape="bar"], QProgressBar[shape="bar"]::chunk { border-radius: 5px; }
QProgressBar[shape="thin-bar"], QProgressBar[shape="thin-bar"]::chunk { border-radius: 3px; }
)")
        .arg(s.outlineVariant.name(), s.surfaceContainerLow.name());
}

} // namespace Shapes
