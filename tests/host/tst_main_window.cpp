// The host's sources belong to the executable alone; the test compiles them in.
#include "host/auto_fill_plugin.cpp"
#include "host/main_window.cpp"

#include "support/await_task.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QString frameFile() const { return m_config.filePath("window.ini"); }

private slots:
    void startsTheLibraryAndSetsUpThePlugins()
    {
        auto registry = std::make_shared<MethodChannelRegistry>();
        QMainWindow *entered = nullptr;
        bool pluginsBeforeEntry = true;
        MainWindow window(
            [&](QMainWindow *w) {
                entered = w;
                pluginsBeforeEntry = registry->hasHandler(AutoFillPlugin::channelName);
                w->setCentralWidget(new QLabel("root view", w));
            },
            registry, frameFile());
        QCOMPARE(window.windowTitle(), QString("Olvarin"));
        QCOMPARE(entered, &window);
        QVERIFY(!pluginsBeforeEntry);

        QVERIFY(registry->hasHandler("com.olvarin/autofill"));

        // The fill behaviour is not there yet: every method answers not-implemented.
        MethodChannel autofill(registry, "com.olvarin/autofill");
        for (const char *method : {"fillCredentials", "checkPermission", "requestPermission"})
            QVERIFY_THROWS_EXCEPTION(MethodNotImplemented, awaitTask(autofill.invokeMethod(method, QVariantMap{})));
    }

    void pluginLeavesTheRegistryWithTheWindow()
    {
        auto registry = std::make_shared<MethodChannelRegistry>();
        {
            MainWindow window([](QMainWindow *) {}, registry, frameFile());
            QVERIFY(registry->hasHandler(AutoFillPlugin::channelName));
        }
        QVERIFY(!registry->hasHandler(AutoFillPlugin::channelName));
    }

    void keepsItsFrameBetweenRuns()
    {
        auto registry = std::make_shared<MethodChannelRegistry>();
        {
            MainWindow first([](QMainWindow *) {}, registry, frameFile());
            first.show();
            first.setGeometry(40, 50, 700, 500);
            QTRY_COMPARE(first.geometry().size(), QSize(700, 500));
            first.close();
        }
        MainWindow second([](QMainWindow *) {}, registry, frameFile());
        QCOMPARE(second.geometry().size(), QSize(700, 500));
    }

    void closingTheLastWindowEndsTheLoopWithZero()
    {
        QApplication::setQuitOnLastWindowClosed(true);
        auto registry = std::make_shared<MethodChannelRegistry>();
        MainWindow window([](QMainWindow *) {}, registry, frameFile());
        window.show();
        QTimer::singleShot(0, &window, [&window]() { window.close(); });
        QTimer::singleShot(5000, qApp, []() { QCoreApplication::exit(3); }); // guard
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
