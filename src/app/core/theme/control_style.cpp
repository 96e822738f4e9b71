/*
 * Paints check box and radio button indicators from a stored copy of the scheme and hands every
 * other primitive to the base style. The state flags first settle the frame and mark colours, then
 * one of three drawings follows: a ring, an empty box or a filled box with its mark. A new scheme
 * shows only once the widgets are painted again, as storing it repaints nothing.
 */
#include "core/theme/control_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

ControlStyle::ControlStyle(const ColorScheme &scheme) : m_scheme(scheme) {}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const bool radio = element == PE_IndicatorRadioButton;
    if (element != PE_IndicatorCheckBox && !radio) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A partly checked box counts as on, so it is filled too; only its mark differs.
    const bool on = option->state & (State_On | State_NoChange);
    QColor frame = on ? m_scheme.primary : m_scheme.outline;
    QColor mark = m_scheme.onPrimary;
    if (!(option->state & State_Enabled)) {
        frame = m_scheme.onSurface;
        // 97 of 255 is about 38% opacity, which lets the ground show through a disabled indicator.
        frame.setAlpha(97);
        mark = m_scheme.surface;
    }
    // The 2 px frame lies inside the indicator's rectangle.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (radio) {
        painter->setPen(QPen(frame, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(frame);
            // In an 18 px indicator the box is 16 px wide, so the dot has a radius of 4 px.
            painter->drawEllipse(box.center(), box.width() / 4, box.height() / 4);
        }
    } else if (!on) {
        painter->setPen(QPen(frame, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 2, 2);
    } else {
        const QRectF full(option->rect);
        painter->setPen(Qt::NoPen);
        painter->setBrush(frame);
        // The radius of 3 matches the outer corner of the unchecked frame, whose radius of 2 runs
        // along the middle of a 2 px pen.
        painter->drawRoundedRect(full, 3, 3);
        // The icon set's check mark (a 24 × 24 drawing), or a bar for "partly".
        const auto at = [&full](qreal x, qreal y) {
            return QPointF(full.left() + x * full.width() / 24, full.top() + y * full.height() / 24);
        };
        QPainterPath path;
        if (option->state & State_NoChange) {
            path.moveTo(at(6, 12));
            path.lineTo(at(18, 12));
        } else {
            path.moveTo(at(5, 12.5));
            path.lineTo(at(9.5, 17));
            path.lineTo(at(19, 7.5));
        }
        // The stroke grows with the indicator but stays at least 2 px: 18 px gives 2, 27 px gives
        // 3.
        painter->setPen(QPen(mark, qMax(2.0, full.width() / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}
