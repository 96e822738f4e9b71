/*
 * Draws a three-quarter ring whose start angle follows the step of a VisibleTicker. The ticker
 * holds the only state of the animation; painting just reads its current step, so an extra repaint
 * does not advance the turn.
 */
#include "core/widgets/busy_indicator.h"

#include "core/theme/app_theme.h"
#include "core/widgets/visible_ticker.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// A turn a second, in steps of six degrees.
constexpr int kStepMs = 16;
constexpr int kStepsPerTurn = 60;

} // namespace

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent), m_ticker(new VisibleTicker(this, kStepMs, kStepsPerTurn))
{
    setFixedSize(diameter, diameter);
}

bool BusyIndicator::isMoving() const
{
    return m_ticker->isTicking();
}

QWidget *BusyIndicator::centredPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("spinnerPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppTheme::scheme().primary, 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The pen is 4 wide and reaches 2 to either side of the arc, so an inset of 3 keeps the stroke
    // and its smoothed edge inside the widget.
    const QRectF arc = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Multiplying before dividing keeps the integers exact: step 15 gives 15 * 360 / 60 = 90
    // degrees.
    const int angle = m_ticker->step() * 360 / kStepsPerTurn;
    // drawArc counts in sixteenths of a degree and counter-clockwise, so the negated start angle
    // turns the ring clockwise.
    painter.drawArc(arc, -angle * 16, 270 * 16);
}
