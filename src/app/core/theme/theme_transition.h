#pragma once

#include "core/theme/color_scheme.h"

#include <QObject>
#include <QVariantAnimation>

class QApplication;

// Moves the application's colours to a new brightness over 200 ms. The scheme is re-applied in
// a few steps only, since each one restyles every widget.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    static constexpr int steps = 5;

    explicit ThemeTransition(QApplication *app, QObject *parent = nullptr);

    // The first call applies at once; later changes of brightness are animated.
    void transitionTo(bool dark);

    bool isDark() const { return m_targetDark; }
    const ColorScheme &current() const { return m_current; }
    QVariantAnimation *animation() { return &m_animation; }

private:
    void applyAt(double progress);

    QApplication *m_app;
    QVariantAnimation m_animation;
    ColorScheme m_from;
    ColorScheme m_to;
    ColorScheme m_current;
    bool m_targetDark = false;
    bool m_applied = false;
    int m_step = 0;
};
