#pragma once

#include "core/theme/color_scheme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QApplication;
class QWidget;

// Moves the application to a new brightness. The new scheme is applied in one step, since each
// application of it restyles every widget; what the windows showed before fades out over them
// in 200 ms, which also hides the widgets that re-render their own colours just after. The fade
// runs between two pictures of each window, the old look and the new, so that its steps do not
// paint the window's widgets again.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit ThemeTransition(QApplication *app, QObject *parent = nullptr);
    ~ThemeTransition() override;

    // The first call applies at once, without a fade.
    void transitionTo(bool dark);

    bool isDark() const { return m_targetDark; }
    const ColorScheme &current() const { return m_current; }
    QVariantAnimation *animation() { return &m_animation; }

private:
    // Lays a picture of each shown window, as it looks now, over that window.
    void coverWindows();
    void uncoverWindows();

    QApplication *m_app;
    QVariantAnimation m_animation;
    ColorScheme m_current;
    QList<QPointer<QWidget>> m_covers;
    bool m_targetDark = false;
    bool m_applied = false;
};
