#include "shell/olvarin_app_main.h"
#include "foundation/state/provider_container.h"
#include "platform/preferences/preferences_store.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

class TestOlvarinAppMain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The box speaks the language chosen in the settings, else the system's (German here, see
    // main()), its button included, and Qt's own words follow it before any window shows. A
    // Portuguese choice gets the catalogue's words for Qt's own texts, never Brazilian ones.
    void withoutSecretServiceItExplainsAndEndsWithOne_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("qtCancel");
        QTest::newRow("system's language") << ""
                                           << "Olvarin kann nicht starten."
                                           << "Schließen"
                                           << "Abbrechen";
        QTest::newRow("chosen French") << "fr"
                                       << "Olvarin ne peut pas démarrer."
                                       << "Fermer"
                                       << "Annuler";
        QTest::newRow("chosen Portuguese") << "pt"
                                           << "Não é possível iniciar o Olvarin."
                                           << "Fechar"
                                           << "Cancelar";
    }
    void withoutSecretServiceItExplainsAndEndsWithOne()
    {
        QFETCH(QString, stored);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/olvarin-test-bus");
        if (!stored.isEmpty())
            PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), stored);
        QMainWindow window;
        window.show();
        runOlvarinApp(&window);
        QVERIFY(!window.findChild<ProviderContainer *>());
        auto *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        // The box alone: no empty main window behind it, and none for the host to show.
        QVERIFY(box->isVisible());
        QVERIFY(!window.isVisible());
        QVERIFY(olvarinStartFailed());
        QTEST(box->text(), "text");
        // Qt names a box's standard buttons again when the language it was told of arrives: the
        // button keeps the language's word, where Qt has no translation too.
        QCoreApplication::sendPostedEvents();
        QTEST(box->button(QMessageBox::Close)->text(), "button");
        // The explanation wraps at a reading width, not in the width of the short first line.
        auto *explanation = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(explanation);
        QVERIFY2(explanation->width() >= explanation->fontMetrics().averageCharWidth() * 40,
                 qPrintable(QString::number(explanation->width())));
        QTEST(QCoreApplication::translate("QPlatformTheme", "Cancel"), "qtCancel");
        if (stored.isEmpty())
            QCOMPARE(box->informativeText(),
                     QStringLiteral("Auf dem Sitzungsbus antwortet kein Secret Service (etwa gnome-keyring), und "
                                    "Olvarin bewahrt seine Geheimnisse nur im Schlüsselbund des Systems auf."));
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Close); });
        // Only a net should the box never finish: long enough that no load trips it.
        QTimer::singleShot(120000, qApp, []() { QCoreApplication::exit(3); });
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
