/*
 * Points the application at a session bus that does not exist and checks what the user then gets:
 * no root container, a message box in German, and exit code 1 once that box is closed.
 */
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
private Q_SLOTS:
    // The box speaks the system's language (German here, see main()).
    void withoutSecretServiceItExplainsAndEndsWithOne()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Nothing listens at this path, so the outcome is the same on a desktop where a keyring is
        // running.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarin-test-bus");
        QMainWindow window;
        runOlvarinApp(&window);
        QVERIFY(!rootProviderContainer());
        auto *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Olvarin kann nicht starten."));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Auf dem Sitzungsbus antwortet kein Secret Service (etwa gnome-keyring), und Olvarin "
                                "bewahrt seine Geheimnisse nur im Schlüsselbund des Systems auf."));
        // Queued, since the event loop starts only with exec() below.
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Close); });
        QTimer::singleShot(5000, qApp, []() { QCoreApplication::exit(3); }); // guard
        // Should closing the box not end the loop, the guard makes this 3 instead of 1, a failure
        // rather than a hang.
        QCOMPARE(QApplication::exec(), 1);
    }
};

int main(int argc, char *argv[])
{
    // A German desktop; the locale is read when the application starts.
    qputenv("LANGUAGE", "de");
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication app(argc, argv);
    TestOlvarinAppMain test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_olvarin_app_main.moc"
