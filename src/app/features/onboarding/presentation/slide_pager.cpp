/*
 * Keeps a fractional offset, counted in pages, and places every page from it. The animation and
 * the pointer drag both go through setOffset, which lays the pages out and emits currentChanged
 * when the nearest page changes. A press stops a running slide, and a release lets animateTo
 * settle on a whole page.
 */
#include "features/onboarding/presentation/slide_pager.h"

#include <QMouseEvent>

#include <cmath>

SlidePager::SlidePager(QWidget *parent) : QWidget(parent)
{
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toDouble()); });
}

void SlidePager::addPage(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    layoutPages();
    page->show();
}

void SlidePager::animateTo(int index, int durationMs)
{
    // Callers may pass an index past either end, as a flick on the first or last page does.
    index = std::clamp(index, 0, int(m_pages.size()) - 1);
    m_animation.stop();
    m_animation.setDuration(durationMs);
    // Starting from the present offset lets an interrupted slide go on without a jump.
    m_animation.setStartValue(m_offset);
    m_animation.setEndValue(double(index));
    m_animation.start();
}

void SlidePager::setOffset(double offset)
{
    m_offset = offset;
    layoutPages();
    // The centred page changes once the pager has moved more than half-way to a neighbour.
    const int centred = std::clamp(int(std::lround(offset)), 0, int(m_pages.size()) - 1);
    if (centred != m_current) {
        m_current = centred;
        Q_EMIT currentChanged(centred);
    }
}

void SlidePager::layoutPages()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        // With a width of 400 and an offset of 0.25, page 0 sits at -100 and page 1 at 300.
        const int x = int(std::lround((i - m_offset) * width()));
        m_pages[i]->setGeometry(x, 0, width(), height());
    }
}

void SlidePager::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

void SlidePager::mousePressEvent(QMouseEvent *event)
{
    m_animation.stop();
    m_dragStart = event->position();
    m_dragStartOffset = m_offset;
}

void SlidePager::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart || width() == 0)
        return;
    const double dx = event->position().x() - m_dragStart->x();
    // Dragging left makes dx negative and raises the offset.
    setOffset(std::clamp(m_dragStartOffset - dx / width(), 0.0, double(m_pages.size() - 1)));
}

void SlidePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return;
    const double dx = event->position().x() - m_dragStart->x();
    m_dragStart.reset();
    int target = int(std::lround(m_offset));
    // A short, deliberate flick is enough to turn the page.
    if (std::abs(dx) > 48 && target == int(std::lround(m_dragStartOffset)))
        target += dx < 0 ? 1 : -1;
    animateTo(target, 240);
}
