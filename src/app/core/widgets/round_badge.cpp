/*
 * Paints a translucent disc of fixed size with the glyph, at full strength, centred on it.
 */
#include "core/widgets/round_badge.h"

#include <QPainter>

RoundBadge::RoundBadge(const QPixmap &glyph, const QColor &color, int diameter, int tintAlpha, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_fill(color)
{
    m_fill.setAlpha(tintAlpha);
    setFixedSize(diameter, diameter);
}

void RoundBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(rect());
    // Logical size, not pixels: 48 pixels at ratio 2 are centred as 24.
    const QSizeF glyph = m_glyph.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - glyph.width()) / 2, (height() - glyph.height()) / 2), m_glyph);
}
