/*
 * Wraps a child in a padded column, the column in a row with a stretch at either side, and that
 * row's widget in the scroll area. The column's maximum width is not fixed: an event filter raises
 * it when the content needs more and lowers it again afterwards.
 */
#include "core/widgets/centered_scroll_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

CenteredScrollLayout::CenteredScrollLayout(QWidget *child, QWidget *parent, int maxWidth, QMargins padding)
    : QScrollArea(parent), m_maxWidth(maxWidth)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new QWidget;
    m_column->setMaximumWidth(maxWidth);
    m_column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(padding);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(child);
    columnLayout->addStretch(1);

    row->addStretch(1);
    // At 1000 to 1 the column takes nearly all the width until it reaches its maximum; what is
    // left over then goes to the two side stretches in equal parts, which centres it.
    row->addWidget(m_column, 1000);
    row->addStretch(1);
    setWidget(canvas);
    m_column->installEventFilter(this);
}

// With a limit of 460, content that needs 500 with its padding sets the maximum to 500, and
// content that needs 300 sets it back to 460. The event is passed on, so the column still does its
// own layout.
bool CenteredScrollLayout::eventFilter(QObject *watched, QEvent *event)
{
    // A changed text asks for a new layout: the limit follows the content's least width.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        m_column->setMaximumWidth(qMax(m_maxWidth, m_column->layout()->minimumSize().width()));
    return QScrollArea::eventFilter(watched, event);
}
