#include "core/widgets/busy_bar.h"
#include "core/widgets/busy_indicator.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

class TestBusyBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A busy mark moves only while a person can see it: one on a page the window moved away
    // from (the list once loaded, a form no longer busy) costs nothing.
    void movesOnlyWhileShown_data()
    {
        QTest::addColumn<bool>("bar");
        QTest::newRow("bar") << true;
        QTest::newRow("ring") << false;
    }
    void movesOnlyWhileShown()
    {
        QFETCH(bool, bar);
        QStackedWidget stack;
        auto *loading = new QWidget;
        QWidget *mark = bar ? static_cast<QWidget *>(new BusyBar(loading)) : new BusyIndicator(20, loading);
        const auto moving = [&] {
            return bar ? static_cast<BusyBar *>(mark)->isMoving() : static_cast<BusyIndicator *>(mark)->isMoving();
        };
        (new QVBoxLayout(loading))->addWidget(mark);
        stack.addWidget(loading);
        stack.addWidget(new QWidget);
        QVERIFY(!moving());
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QVERIFY(moving());
        stack.setCurrentIndex(1);
        QVERIFY(!moving());
        stack.setCurrentIndex(0);
        QVERIFY(moving());
        mark->hide();
        QVERIFY(!moving());
        mark->show();
        QVERIFY(moving());
        stack.hide();
        QVERIFY(!moving());
    }

    // Assistive tools hear what a busy progress bar tells: a progress bar without a range.
    void toldAsABusyProgressBar()
    {
        QWidget window;
        auto *bar = new BusyBar(&window);
        bar->setAccessibleName(QStringLiteral("Signing in"));
        window.show();
        QAccessibleInterface *told = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(told);
        QCOMPARE(told->role(), QAccessible::ProgressBar);
        QCOMPARE(told->text(QAccessible::Name), QStringLiteral("Signing in"));
        QAccessibleValueInterface *value = told->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 0);
    }
};

OLVARIN_TEST(TestBusyBar)
#include "tst_busy_bar.moc"
