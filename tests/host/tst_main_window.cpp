// The host's sources belong to the executable alone; the test compiles them in.
#include "host/auto_fill_plugin.cpp"
#include "host/main_window.cpp"

#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

// Builds real main windows, each given an entry callback, an auto-fill slot and a path for its
// saved frame.
class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    // One directory serves the whole run, so a frame saved by one test is found by later ones. A
    // test that needs a first start has to bring its own directory.
    QTemporaryDir m_config;
    QString frameFile() const { return m_config.filePath("window.ini"); }

private Q_SLOTS:
    void startsTheLibraryAndSetsUpThePlugins()
    {
        auto slot = std::make_shared<AutoFillSlot>();
        QMainWindow *entered = nullptr;
        // Starts as true so that the check below also fails if the callback is never called.
        bool pluginsBeforeEntry = true;
        MainWindow window(
            [&](QMainWindow *w) {
                entered = w;
                pluginsBeforeEntry = slot->installed() != nullptr;
                w->setCentralWidget(new QLabel("root view", w));
            },
            slot, frameFile());
        QCOMPARE(window.windowTitle(), QString("Olvarin"));
        QCOMPARE(entered, &window);
        QVERIFY(!pluginsBeforeEntry);

        // The plug-in's auto-fill is the one the library reaches.
        QCOMPARE(slot->installed(), static_cast<AutoFill *>(&window.autoFillPlugin().service()));
        QVERIFY(!slot->installed()->previousApplication());
    }

    void pluginLeavesTheSlotWithTheWindow()
    {
        auto slot = std::make_shared<AutoFillSlot>();
        {
            MainWindow window([](QMainWindow *) {}, slot, frameFile());
            QVERIFY(slot->installed());
        }
        QVERIFY(!slot->installed());
    }

    void keepsItsFrameBetweenRuns()
    {
        auto slot = std::make_shared<AutoFillSlot>();
        {
            // The inner scope destroys the first window before the second is built from the same
            // file.
            MainWindow first([](QMainWindow *) {}, slot, frameFile());
            first.show();
            first.setGeometry(40, 50, 700, 500);
            // The window system may apply the new size late, so the check is retried.
            QTRY_COMPARE(first.geometry().size(), QSize(700, 500));
            first.close();
        }
        // This window is never shown, so the size has to be restored in the constructor.
        MainWindow second([](QMainWindow *) {}, slot, frameFile());
        QCOMPARE(second.geometry().size(), QSize(700, 500));
    }

    // The window and its frame stay inside the screen's free area: a 1200x800 window on a
    // 1280x800 screen shrinks, one kept from a larger screen shrinks and moves back.
    void fitsTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("inner");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits as it is") << QRect(100, 100, 800, 600) << QRect(0, 0, 1920, 1080)
                                       << QRect(100, 100, 800, 600);
        // With margins of 30 above and 4 below, 800 - 34 leaves 766 for the height. The width,
        // 1200 + 8, already fits.
        QTest::newRow("too tall for 1280x800")
            << QRect(40, 30, 1200, 800) << QRect(0, 0, 1280, 800) << QRect(40, 30, 1200, 766);
        // The free area starts at y 32, so the content starts at 32 + 30 = 62 and may be 768 - 34
        // = 734 high.
        QTest::newRow("panel at the top")
            << QRect(40, 0, 1200, 800) << QRect(0, 32, 1280, 768) << QRect(40, 62, 1200, 734);
        // The size fits, so only x changes: 1920 - 4 - 1000 = 916.
        QTest::newRow("off to the right")
            << QRect(1500, 200, 1000, 700) << QRect(0, 0, 1920, 1080) << QRect(916, 200, 1000, 700);
        // An empty area leaves the rectangle untouched instead of shrinking it to nothing.
        QTest::newRow("no screen information") << QRect(0, 0, 1200, 800) << QRect() << QRect(0, 0, 1200, 800);
    }
    void fitsTheAvailableArea()
    {
        QFETCH(QRect, inner);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(MainWindow::fittedGeometry(inner, QMargins(4, 30, 4, 4), available), fitted);
    }

    void firstWindowFitsTheScreen()
    {
        auto slot = std::make_shared<AutoFillSlot>();
        // An empty directory means no saved frame, so the default size is what gets fitted.
        QTemporaryDir fresh;
        MainWindow window([](QMainWindow *) {}, slot, fresh.filePath("window.ini"));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.contains(window.geometry()));
        QVERIFY(window.geometry().height() <= 800 && window.geometry().width() <= 1200);
    }

    void closingTheLastWindowEndsTheLoopWithZero()
    {
        QApplication::setQuitOnLastWindowClosed(true);
        auto slot = std::make_shared<AutoFillSlot>();
        MainWindow window([](QMainWindow *) {}, slot, frameFile());
        window.show();
        // The timer fires only once exec() is running; closing earlier would leave no loop to end.
        QTimer::singleShot(0, &window, [&window]() { window.close(); });
        // If closing does not end the loop, it ends after five seconds with 3, and the comparison
        // fails instead of hanging.
        QTimer::singleShot(5000, qApp, []() { QCoreApplication::exit(3); }); // guard
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window.isVisible());
    }
};

OLVARIN_TEST(TestMainWindow)
#include "tst_main_window.moc"
