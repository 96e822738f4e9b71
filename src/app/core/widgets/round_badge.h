#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A glyph in the middle of a disc filled with a faint tint of the glyph's colour (an audit
// entry's action, a profile's icon).
class RoundBadge : public QWidget
{
    Q_OBJECT
public:
    // tintAlpha: how much of the colour the disc shows, 0 to 255.
    RoundBadge(const QPixmap &glyph, const QColor &color, int diameter, int tintAlpha, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_glyph;
    QColor m_fill;
};
