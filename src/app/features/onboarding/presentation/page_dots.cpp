/*
 * Paints a row of dots in which the current one is widened and tinted. setCurrent records the old
 * and new index and starts a 0-to-1 animation; each tick stores the progress and asks for a
 * repaint, and paintEvent derives width and colour from it.
 */
#include "features/onboarding/presentation/page_dots.h"

#include "core/theme/app_theme.h"

#include <QPainter>

namespace {
constexpr double kNarrow = 8, kWide = 24, kHeight = 8, kGap = 4;

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. Alpha is not carried over, so the
// result is opaque.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
} // namespace

PageDots::PageDots(int count, QWidget *parent) : QWidget(parent), m_count(count)
{
    m_animation.setDuration(280);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
}

void PageDots::setCurrent(int index)
{
    // Without this return the dot already current would shrink and grow again.
    if (index == m_current)
        return;
    m_previous = m_current;
    m_current = index;
    m_progress = 0;
    m_animation.start();
}

QSize PageDots::sizeHint() const
{
    return QSize(int(kWide + (m_count - 1) * kNarrow + m_count * 2 * kGap), int(kHeight));
}

void PageDots::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = AppTheme::scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = (width() - sizeHint().width()) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        double weight = 0; // 1 = fully current
        if (i == m_current)
            weight = m_progress;
        else if (i == m_previous)
            weight = 1 - m_progress;
        // The two moving weights add up to 1, so the row keeps its total width: half-way, both
        // dots are 16 wide.
        const double w = kNarrow + (kWide - kNarrow) * weight;
        painter.setBrush(mix(scheme.outlineVariant, scheme.primary, weight));
        painter.drawRoundedRect(QRectF(x + kGap, (height() - kHeight) / 2, w, kHeight), 4, 4);
        x += w + 2 * kGap;
    }
}
