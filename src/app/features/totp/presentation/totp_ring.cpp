/*
 * Draws a small countdown ring: setValue() stores share, text and colour and asks for a repaint,
 * and paintEvent() draws from those fields.
 */
#include "features/totp/presentation/totp_ring.h"

#include <QPainter>

TotpRing::TotpRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kDiameter, kDiameter);
}

void TotpRing::setValue(double fraction, const QString &text, const QColor &color)
{
    m_fraction = qBound(0.0, fraction, 1.0);
    m_text = text;
    m_color = color;
    update();
}

void TotpRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 3-pixel pen reaches 1.5 pixels past the outline; the inset of 2 keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = m_color;
    track.setAlpha(40);
    p.setPen(QPen(track, 3));
    p.drawEllipse(box);
    p.setPen(QPen(m_color, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in 1/16 degree, counter-clockwise from three o'clock; start at twelve.
    p.drawArc(box, 90 * 16, int(-360 * 16 * m_fraction));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
