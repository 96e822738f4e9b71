#include "olvarin_app_main.h"

#include <QtTest>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

class TestOlvarinAppMain : public QObject
{
    Q_OBJECT
private slots:
    void withoutSecretServiceItExplainsAndEndsWithOne()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarin-test-bus");
        QMainWindow window;
        runOlvarinApp(&window);
        QVERIFY(!rootProviderContainer());
        auto *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->informativeText().contains("Secret Service"));
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Close); });
        QTimer::singleShot(5000, qApp, []() { QCoreApplication::exit(3); }); // guard
        QCOMPARE(QApplication::exec(), 1);
    }
};

QTEST_MAIN(TestOlvarinAppMain)
#include "tst_olvarin_app_main.moc"
