/*
 * Checks when a callback given to callAfterNextFrame runs: after a shown window has painted, at a
 * later turn of the event loop for a hidden widget, and not at all once its widget is deleted.
 */
#include "core/widgets/first_frame.h"
#include "test_main/olvarin_test.h"

#include <QtTest>
#include <QWidget>

namespace {

class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestFirstFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsOnceTheShownWindowHasDrawn()
    {
        PaintCounter window;
        window.resize(200, 100);
        window.show();
        // Minus one means the callback has not run; zero would mean it ran before any painting.
        int paintsSeen = -1;
        callAfterNextFrame(&window, [&] { paintsSeen = window.paints; });
        QCOMPARE(paintsSeen, -1);
        QTRY_VERIFY(paintsSeen >= 0);
        QVERIFY(paintsSeen > 0);
    }

    void hiddenWidgetGetsItAtTheNextTurn()
    {
        QWidget widget;
        bool called = false;
        callAfterNextFrame(&widget, [&] { called = true; });
        QVERIFY(!called);
        QTRY_VERIFY(called);
    }

    void nothingRunsForAWidgetThatIsGone()
    {
        PaintCounter window;
        window.show();
        auto *child = new QWidget(&window);
        bool called = false;
        callAfterNextFrame(child, [&] { called = true; });
        delete child;
        // Keeps events running for 1.2 seconds, so that a callback still pending would have time
        // to fire.
        QTest::qWait(1200);
        QVERIFY(!called);
    }
};

OLVARIN_TEST(TestFirstFrame)
#include "tst_first_frame.moc"
