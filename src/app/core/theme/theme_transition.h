#pragma once

#include "core/theme/color_scheme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QApplication;
class QWidget;

// Moves the application to a new brightness. The new scheme is applied once, with no colours in
// between, since each application of it restyles every widget; what the windows showed before
// fades out over them in 200 ms, which also hides the widgets that re-render their own colours
// just after. The fade runs between two pictures of each window, the old look and the new, so
// that its steps do not paint the window's widgets again.
//
// The work is spread over turns of the event loop under a picture of the old look, which hides
// the windows meanwhile: the call only lays the pictures over the windows; the next turn applies
// the scheme's palette, the one after lets the widgets re-render their own colours, the next
// puts the scheme's style sheet on, the next lays the windows out again, and then each window is
// pictured in the new look, one a turn, before the fade starts. No turn holds the window thread
// for the whole switch, so input and the other windows' timers are not held up.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit ThemeTransition(QApplication *app, QObject *parent = nullptr);
    ~ThemeTransition() override;

    // The first call applies at once, without a fade; a later one from the next turn of the
    // event loop on.
    void transitionTo(bool dark);

    bool isDark() const { return m_targetDark; }
    // From a call that changes the brightness until its fade has ended.
    bool isSwitching() const { return m_switching; }
    const ColorScheme &current() const { return m_current; }
    QVariantAnimation *animation() { return &m_animation; }

private:
    // Lays a picture of each shown window, as it looks now, over that window.
    void coverWindows();
    void uncoverWindows();
    // Runs the step of this switch in the next turn of the event loop, unless another switch has
    // begun by then.
    void nextTurn(void (ThemeTransition::*step)());
    // The palette, the widgets' own re-renders and the sheet each take a turn: the palette's and
    // the sheet's each restyle every widget once, and in one turn they held the window thread
    // longer than a frame may wait.
    void applyUnderCovers();
    void letWidgetsRerender();
    void applySheetUnderCovers();
    void layOutUnderCovers();
    void pictureNextWindow();

    QApplication *m_app;
    QVariantAnimation m_animation;
    ColorScheme m_current;
    QList<QPointer<QWidget>> m_covers;
    int m_pictured = 0;
    int m_switch = 0;
    bool m_targetDark = false;
    bool m_applied = false;
    bool m_switching = false;
};
