#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

namespace {

QColor window()
{
    return QApplication::palette().color(QPalette::Window);
}

bool between(int value, int a, int b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

} // namespace

class TestThemeTransition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void interpolationEndsOnBothSchemes()
    {
        const ColorScheme light = AppTheme::schemeFor(false);
        const ColorScheme dark = AppTheme::schemeFor(true);
        QVERIFY(ColorScheme::interpolate(light, dark, 0.0) == light);
        QVERIFY(ColorScheme::interpolate(light, dark, 1.0) == dark);
        const ColorScheme half = ColorScheme::interpolate(light, dark, 0.5);
        QVERIFY(between(half.surface.red(), light.surface.red(), dark.surface.red()));
        QVERIFY(half.surface != light.surface && half.surface != dark.surface);
        QVERIFY(half.onInverseSurface != light.onInverseSurface);
    }

    void firstThemeIsAppliedAtOnce()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(window(), AppTheme::schemeFor(true).surface);
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(AppTheme::schemeFor(true)));
    }

    void changeIsAnimatedAndEndsOnTheTargetAfter200ms()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        const ColorScheme dark = AppTheme::schemeFor(true);
        const ColorScheme light = AppTheme::schemeFor(false);
        QElapsedTimer clock;
        clock.start();
        transition.transitionTo(false);
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Running);
        QCOMPARE(transition.animation()->duration(), 200);

        // Half way the window colour lies strictly between the two.
        transition.animation()->setCurrentTime(100);
        QVERIFY(window() != dark.surface && window() != light.surface);
        QVERIFY(between(window().red(), dark.surface.red(), light.surface.red()));

        transition.animation()->setCurrentTime(0);
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QVERIFY(clock.elapsed() >= 190);
        QCOMPARE(window(), light.surface);
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(light));
        QVERIFY(transition.current() == light);
    }

    void reversalMidwayStartsFromTheColoursOnScreen()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        transition.transitionTo(false);
        transition.animation()->setCurrentTime(100);
        const QColor midway = window();
        transition.transitionTo(true);
        QCOMPARE(window(), midway); // no jump back to either end
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(window(), AppTheme::schemeFor(true).surface);
    }

    void sameBrightnessAgainDoesNothing()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(false);
        transition.transitionTo(false);
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
    }
};

OLVARIN_TEST(TestThemeTransition)
#include "tst_theme_transition.moc"
