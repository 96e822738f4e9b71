#include "core/widgets/busy_bar.h"

#include "core/theme/app_theme.h"
#include "core/widgets/visible_ticker.h"

#include <QPainter>

namespace {

// Twenty steps a second, a sweep in one and a half seconds: smooth enough at the bar's size.
constexpr int kBarStepMs = 50;
constexpr int kStepsPerSweep = 30;

} // namespace

BusyBar::BusyBar(QWidget *parent) : QProgressBar(parent), m_ticker(new VisibleTicker(this, kBarStepMs, kStepsPerSweep))
{
    setRange(0, 0);
    setTextVisible(false);
}

bool BusyBar::isMoving() const
{
    return m_ticker->isTicking();
}

void BusyBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme scheme = AppTheme::scheme();
    const QRectF track(rect());
    const qreal radius = std::min(track.height(), track.width()) / 2;
    painter.setBrush(scheme.surfaceVariant);
    painter.drawRoundedRect(track, radius, radius);
    // A band a third of the track wide enters at the left and leaves at the right.
    const qreal band = track.width() / 3;
    const qreal left = -band + (track.width() + band) * m_ticker->step() / kStepsPerSweep;
    painter.setClipRect(track);
    painter.setBrush(scheme.primary);
    painter.drawRoundedRect(QRectF(left, track.top(), band, track.height()), radius, radius);
}
