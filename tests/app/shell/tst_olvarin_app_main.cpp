#include "shell/olvarin_app_main.h"
#include "foundation/state/provider_container.h"
#include "platform/preferences/preferences_store.h"
#include "shell/olvarin_app.h"
#include "shell/startup_page.h"
#include "support/dismissed_prompt_keychain.h"
#include "support/waiting_keychain.h"

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A start on a keychain of the test's, in a settings folder of its own, in the chosen language.
struct KeychainStart
{
    QTemporaryDir config;
    std::shared_ptr<WaitingKeychain> keychain;
    QMainWindow window;

    // `why` as the keychain tells it when asked; none: it does not answer that either.
    KeychainStart(std::optional<KeychainWait> why, const QString &language, StartupKeychainWait::Timing timing)
        : keychain(std::make_shared<WaitingKeychain>(why))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), language);
        OlvarinStartup startup;
        startup.keychain = [keychain = keychain] { return keychain; };
        startup.keychainTiming = timing;
        runOlvarinAppWith(&window, startup);
        // As the host does once the entry point returned: a keychain that waits fails nothing at once.
        window.show();
    }
    QString line(const char *name) const
    {
        auto *label = window.findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    }
};

} // namespace

class TestOlvarinAppMain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A keyring that waits for a password showed an empty, unstyled window and nothing else for
    // as long as it waited. The first screen shows at once and says why it waits, counting down
    // the seconds it still waits; at the bound the start-up box says what is wrong and what to do.
    void aKeychainThatNeverAnswersEndsInTheBoxSayingWhy_data()
    {
        QTest::addColumn<int>("why"); // a KeychainWait, or -1 for a keychain that does not say
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("locked") << int(KeychainWait::Locked) << "en"
                                << "The system keyring is locked: enter its password in the window your desktop shows."
                                << "The system keyring is locked and was not unlocked within 2 seconds. Start Olvarin "
                                   "again and enter the keyring's password when your desktop asks for it.";
        QTest::newRow("asks for a new keyring's password")
            << int(KeychainWait::NeedsNewKeyring) << "en"
            << "The system keyring wants a password for a new keyring: choose one in the window your desktop shows."
            << "The system keyring wants a password for a new keyring and got none within 2 seconds. Start Olvarin "
               "again and choose a password when your desktop asks for it.";
        // Asked why, it does not answer that either.
        QTest::newRow("silent, in German")
            << -1 << "de" << QString()
            << QString::fromUtf8("Der Schlüsselbund des Systems hat nicht innerhalb von 2 Sekunden geantwortet. "
                                 "Melden Sie sich vom Desktop ab und wieder an, um ihn neu zu starten, und starten "
                                 "Sie Olvarin dann erneut.");
    }
    void aKeychainThatNeverAnswersEndsInTheBoxSayingWhy()
    {
        QFETCH(int, why);
        QFETCH(QString, language);
        QFETCH(QString, waiting);
        KeychainStart start(why < 0 ? std::nullopt : std::optional(KeychainWait(why)), language, {2s, 0ms});
        // The first screen at once, before the keychain said anything.
        QVERIFY(start.window.isVisible());
        QVERIFY(qobject_cast<StartupPage *>(start.window.centralWidget()));
        QVERIFY(!start.line("startupHeading").isEmpty());
        QVERIFY(!start.window.findChild<QMessageBox *>());
        if (!waiting.isEmpty())
            QTRY_COMPARE(start.line("startupReason"), waiting);
        QTRY_VERIFY(start.line("startupRemaining").contains(QLatin1String(language == "de" ? "Sekunde" : "second")));

        QMessageBox *box = nullptr;
        // Only a net: the box comes at the two seconds' bound, however loaded the machine.
        QTRY_VERIFY_WITH_TIMEOUT((box = start.window.findChild<QMessageBox *>()) && box->isVisible(), 60000);
        QTEST(box->informativeText(), "explanation");
        QVERIFY(!start.window.isVisible());
        QVERIFY(!start.window.findChild<ProviderContainer *>());
        QVERIFY(start.keychain->waitingCalls() > 0);
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Close); });
        QTimer::singleShot(120000, qApp, []() { QCoreApplication::exit(3); });
        QCOMPARE(QApplication::exec(), 1);
    }

    // A keyring that answers once its password was typed: the first screen waits for it, then the
    // application takes its place, with no start-up box.
    void aKeychainThatAnswersLateOpensTheApplication()
    {
        KeychainStart start(KeychainWait::Locked, QStringLiteral("en"), {60s, 0ms});
        QVERIFY(qobject_cast<StartupPage *>(start.window.centralWidget()));
        QTRY_COMPARE(start.line("startupReason"),
                     QStringLiteral("The system keyring is locked: enter its password in the window your desktop "
                                    "shows."));
        // The bound counts down from a minute.
        const QRegularExpression countdown(QStringLiteral("^Olvarin stops waiting in (\\d+) seconds?\\.$"));
        QTRY_VERIFY(countdown.match(start.line("startupRemaining")).hasMatch());
        const int left = countdown.match(start.line("startupRemaining")).captured(1).toInt();
        QVERIFY2(left > 0 && left <= 60, qPrintable(QString::number(left)));
        QVERIFY(!start.window.findChild<ProviderContainer *>());

        start.keychain->answer();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OlvarinApp *>(start.window.centralWidget()), 60000);
        QVERIFY(start.window.findChild<ProviderContainer *>());
        QVERIFY(!start.window.findChild<StartupPage *>());
        QVERIFY(start.window.isVisible());
        QVERIFY(!start.window.findChild<QMessageBox *>());
        // The cache key the application opened with is the one it stored.
        QVERIFY(start.keychain->entries().contains(QStringLiteral("sv_db_encryption_key")));
    }

    // Cancelling the desktop's window for the keyring's password ended in "The system keyring did
    // not answer" with nothing to do. The keyring answers why its call failed, and the box says
    // what was cancelled and what to do next; a keyring that fails while open still did not answer.
    void aCancelledKeyringPasswordWindowIsToldAsSuch_data()
    {
        QTest::addColumn<int>("left"); // the KeychainWait the keyring stays in
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("no keyring created")
            << int(KeychainWait::NeedsNewKeyring) << "en"
            << "No keyring was created: the window asking for a password for a new keyring was cancelled, and "
               "Olvarin keeps its secrets only in the system keyring. Start Olvarin again and choose a password "
               "for the keyring when your desktop asks for it.";
        QTest::newRow("still locked, in German")
            << int(KeychainWait::Locked) << "de"
            << QString::fromUtf8("Der Schlüsselbund des Systems ist gesperrt geblieben: Das Fenster, das nach "
                                 "seinem Passwort fragte, wurde abgebrochen, und Olvarin bewahrt seine Geheimnisse "
                                 "nur im Schlüsselbund des Systems auf. Starten Sie Olvarin erneut und geben Sie das "
                                 "Passwort des Schlüsselbunds ein, wenn Ihr Desktop danach fragt.");
        QTest::newRow("fails while open") << int(KeychainWait::NotAnswering) << "en"
                                          << "The system keyring did not answer.";
    }
    void aCancelledKeyringPasswordWindowIsToldAsSuch()
    {
        QFETCH(int, left);
        QFETCH(QString, language);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        PreferencesStore().setValue(QStringLiteral("sv_preferred_locale"), language);
        QMainWindow window;
        OlvarinStartup startup;
        startup.keychain = [left] { return std::make_shared<DismissedPromptKeychain>(KeychainWait(left)); };
        window.show();
        runOlvarinAppWith(&window, startup);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = window.findChild<QMessageBox *>()) && box->isVisible());
        QTEST(box->informativeText(), "explanation");
        QVERIFY(!window.isVisible());
        QVERIFY(!window.findChild<ProviderContainer *>());
        QTimer::singleShot(0, box, [box]() { box->done(QMessageBox::Close); });
        QTimer::singleShot(120000, qApp, []() { QCoreApplication::exit(3); });
        QCOMPARE(QApplication::exec(), 1);
    }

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
