#include "core/theme/theme_transition.h"

#include "core/theme/app_theme.h"

#include <QApplication>

#include <cmath>

ThemeTransition::ThemeTransition(QApplication *app, QObject *parent) : QObject(parent), m_app(app)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyAt(value.toDouble()); });
}

void ThemeTransition::transitionTo(bool dark)
{
    if (m_applied && dark == m_targetDark)
        return;
    m_targetDark = dark;
    m_to = AppTheme::schemeFor(dark);
    if (!m_applied) {
        m_applied = true;
        m_current = m_to;
        AppTheme::applyScheme(m_app, m_current);
        return;
    }
    // A change during a transition starts from the colours on screen now.
    m_animation.stop();
    m_from = m_current;
    m_step = 0; // the first step is the colours already applied
    m_animation.start();
}

void ThemeTransition::applyAt(double progress)
{
    const int step = progress >= 1.0 ? steps : int(std::floor(progress * steps));
    if (step == m_step)
        return;
    m_step = step;
    m_current = step == steps ? m_to : ColorScheme::interpolate(m_from, m_to, progress);
    AppTheme::applyScheme(m_app, m_current);
}
