/*
 * Keeps the whole text in m_full and gives the QLabel only a version fitted to the current width.
 * A new text, line limit, size or font leads to elide(), which starts again from m_full, so a
 * shortened label regains its words when it widens.
 */
#include "core/widgets/elided_label.h"

#include <QEvent>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Ignored makes the layout disregard the text's own width, so a long text cannot widen the
    // page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_lines = lines;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    // Whole until a layout has given the label its width.
    const int room = testAttribute(Qt::WA_Resized) ? contentsRect().width() : 0;
    if (room <= 0) {
        QLabel::setText(m_full);
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    // With two lines the first ends at the last blank that lets it fit.
    qsizetype cut = -1;
    if (m_lines > 1 && metrics.horizontalAdvance(m_full) > room) {
        // Blanks at 5 and 11, with room for only the first 5 characters, give cut = 5, and the
        // second line starts at character 6. A blank at 0 is passed over, as it would leave the
        // first line empty; if no blank fits, cut stays -1 and the text is elided on one line.
        for (qsizetype blank = m_full.indexOf(QLatin1Char(' ')); blank > 0;
             blank = m_full.indexOf(QLatin1Char(' '), blank + 1)) {
            if (metrics.horizontalAdvance(m_full.left(blank)) > room)
                break;
            cut = blank;
        }
    }
    if (cut < 0)
        QLabel::setText(metrics.elidedText(m_full, Qt::ElideRight, room));
    else
        QLabel::setText(m_full.left(cut) + QLatin1Char('\n')
                        + metrics.elidedText(m_full.mid(cut + 1), Qt::ElideRight, room));
}
