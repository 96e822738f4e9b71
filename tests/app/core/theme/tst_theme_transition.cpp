#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QColor window()
{
    return QApplication::palette().color(QPalette::Window);
}

// Counts the restyles a widget goes through: each application of a scheme restyles every widget.
class RestyleCounter : public QObject
{
public:
    explicit RestyleCounter(QWidget *widget) { widget->installEventFilter(this); }
    int restyles = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++restyles;
        return false;
    }
};

// Numbers the turns of the event loop: it counts one up in each.
class TurnCounter : public QObject
{
public:
    TurnCounter() { next(); }
    int turn = 0;

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++turn;
                next();
            },
            Qt::QueuedConnection);
    }
};

// Notes the turn of the event loop in which each restyle of a widget comes.
class RestyleTurns : public QObject
{
public:
    RestyleTurns(QWidget *widget, const TurnCounter &turns) : m_turns(turns) { widget->installEventFilter(this); }
    QMap<int, int> inTurn;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++inTurn[m_turns.turn];
        return false;
    }

private:
    const TurnCounter &m_turns;
};

// Counts the times a widget is painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A shown window with a few styled children, as the screens have.
struct ShownWindow
{
    QWidget widget;
    QLabel *label;
    ShownWindow()
    {
        auto *layout = new QVBoxLayout(&widget);
        label = new QLabel(QStringLiteral("Text"));
        layout->addWidget(label);
        widget.resize(320, 200);
        widget.show();
    }
    int children() const { return widget.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(); }
};

} // namespace

class TestThemeTransition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstThemeIsAppliedAtOnce()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(window(), AppTheme::schemeFor(true).surface);
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(AppTheme::schemeFor(true)));
        QVERIFY(AppTheme::current() == AppTheme::schemeFor(true));
    }

    // The call only lays a picture of the old look over each shown window; the new scheme comes
    // in force from the event loop, in one restyle of the widgets, and then for 200 ms the old
    // picture fades out. Stepping through colours in between restyled every widget at each
    // step; applied within the call, the restyle held the window thread for the whole switch.
    void changeAppliesInOneRestyleAndFadesTheOldLookOut()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const int children = shown.children();
        RestyleCounter counter(shown.label);
        // What one application of a scheme costs the label.
        AppTheme::applyScheme(qApp, AppTheme::schemeFor(true));
        const int oneApplication = counter.restyles;
        QVERIFY(oneApplication > 0);
        counter.restyles = 0;
        const ColorScheme light = AppTheme::schemeFor(false);

        transition.transitionTo(false);
        QVERIFY(transition.isSwitching());
        QCOMPARE(counter.restyles, 0);
        QCOMPARE(shown.children(), children + 1);
        // Until the fade starts, the cover shows the dark window.
        QCOMPARE(shown.widget.grab().toImage().pixelColor(2, 2).rgb(), AppTheme::schemeFor(true).surface.rgb());
        // The sheet comes last, a few turns after the scheme and its palette; the pictures and
        // the fade only in turns after it.
        for (int turn = 0; turn < 20 && qApp->styleSheet() != AppTheme::styleSheet(light); ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(light));
        QVERIFY(AppTheme::current() == light);
        QCOMPARE(window(), light.surface);
        QCOMPARE(shown.widget.grab().toImage().pixelColor(2, 2).rgb(), AppTheme::schemeFor(true).surface.rgb());
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Running);
        QCOMPARE(transition.animation()->duration(), ThemeTransition::kDurationMs);

        QTRY_VERIFY(!transition.isSwitching());
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QTRY_COMPARE(shown.children(), children);
        QCOMPARE(shown.widget.grab().toImage().pixelColor(2, 2).rgb(), light.surface.rgb());
        QCOMPARE(counter.restyles, oneApplication);
    }

    // A switch restyles a widget deep in a window as often as one near its top. Setting the new
    // style sheet over the old one restyled each widget once more for every styled widget above
    // it, a dozen times here, and so in the screens' deep trees most of a switch's time.
    void aDeepWidgetIsRestyledAsOftenAsOneAtTheTop()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(false);
        QWidget window;
        auto *top = new QWidget(&window);
        (new QVBoxLayout(&window))->addWidget(top);
        QWidget *parent = top;
        for (int level = 0; level < 12; ++level) {
            auto *inner = new QWidget(parent);
            (new QVBoxLayout(parent))->addWidget(inner);
            parent = inner;
        }
        auto *deep = new QLabel(QStringLiteral("Text"), parent);
        (new QVBoxLayout(parent))->addWidget(deep);
        window.resize(320, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RestyleCounter atTop(top);
        RestyleCounter atDepth(deep);

        transition.transitionTo(true);

        QTRY_VERIFY(qApp->styleSheet() == AppTheme::styleSheet(AppTheme::schemeFor(true)));
        QVERIFY(atTop.restyles > 0);
        QCOMPARE(atDepth.restyles, atTop.restyles);
        QCOMPARE(deep->palette().color(QPalette::WindowText).rgba(), AppTheme::schemeFor(true).onSurface.rgba());
    }

    // A switch restyles each widget twice, once as the sheet comes off with the new palette and
    // once as the new sheet goes on. In one turn of the event loop the two held the window
    // thread longer than a frame may wait; each now has a turn of its own.
    void noTurnRestylesAWidgetTwice()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(false);
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        TurnCounter turns;
        RestyleTurns restyles(shown.label, turns);

        transition.transitionTo(true);
        QTRY_VERIFY(!transition.isSwitching());

        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(AppTheme::schemeFor(true)));
        int total = 0;
        for (auto it = restyles.inTurn.cbegin(); it != restyles.inTurn.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("turn %1: %2 restyles").arg(it.key()).arg(it.value())));
            total += it.value();
        }
        QCOMPARE(total, 2);
    }

    void reversalMidwayAppliesTheOtherSchemeAtOnce()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        const int children = shown.children();
        transition.transitionTo(false);
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Running);
        transition.animation()->setCurrentTime(100);
        transition.transitionTo(true);
        // The old fade stops at once; the new one starts over once the dark look is pictured.
        QCOMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QTRY_COMPARE(window(), AppTheme::schemeFor(true).surface);
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Running);
        QTRY_COMPARE(transition.animation()->state(), QAbstractAnimation::Stopped);
        QTRY_COMPARE(shown.children(), children);
        QVERIFY(transition.isDark());
    }

    // The fade's steps paint two pictures of the window, not the window's widgets: those are
    // drawn once in the new look for the picture, and again when the fade has ended. Painted at
    // every step, the screens' widgets took most of a switch's time.
    void theFadePaintsPicturesNotTheWidgets()
    {
        ThemeTransition transition(qApp);
        transition.transitionTo(true);
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.widget));
        QTest::qWait(50);
        PaintCounter counter(shown.label);
        int steps = 0;
        connect(transition.animation(), &QVariantAnimation::valueChanged, &shown.widget, [&steps] { ++steps; });
        transition.transitionTo(false);
        QTRY_VERIFY(!transition.isSwitching());
        QTRY_COMPARE(shown.children(), 1);
        QVERIFY2(steps >= 4, qPrintable(QString::number(steps)));
        QVERIFY2(counter.paints <= 3,
                 qPrintable(QStringLiteral("%1 paints in %2 steps").arg(counter.paints).arg(steps)));
        QCOMPARE(shown.widget.grab().toImage().pixelColor(2, 2).rgb(), AppTheme::schemeFor(false).surface.rgb());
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
