/*
 * Starts the application's router on prepared storage and checks which screen it settles on. Each
 * test fills the store first and then calls start(), because the router decides from what is
 * stored: onboarding, vault mode, server addresses and access token. The decision may pass through
 * a spinner, so routes are awaited with QTRY_COMPARE. Two tests go on by clicking real buttons,
 * found by object name, and follow the route to the next screen.
 */
#include "core/widgets/localization_scope.h"
#include "features/auth/domain/account_vault.h"
#include "features/auth/presentation/login_page.h"
#include "features/vault_modes/presentation/mode_picker_page.h"
#include "features/lock/presentation/lock_screen.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "features/server_config/presentation/server_setup_page.h"
#include "features/settings/presentation/settings_page.h"
#include "shell/app_entry_point.h"
#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

class TestAppEntryPoint : public QObject
{
    Q_OBJECT

    struct Harness
    {
        // Destruction runs upwards: the scope, then the root with the router it owns, then the
        // container the router refers to, and the storage last.
        TestStorage store;
        std::unique_ptr<ProviderContainer> container;
        QWidget root;
        std::unique_ptr<LocalizationScope> scope;
        AppEntryPoint *router = nullptr;

        // Kept apart from construction so that a test can write settings before anything reads
        // them. The scope is made before the router, so the texts are available when screens are
        // built.
        void start()
        {
            container = std::make_unique<ProviderContainer>(withFeatureWiring(
                std::vector<Override>{secureStorageProvider.overrideWithValue(store.storage),
                                      accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>())}));
            scope = std::make_unique<LocalizationScope>(&root, QStringLiteral("en"));
            router = new AppEntryPoint(*container, &root);
            root.resize(1000, 700);
        }
    };

private Q_SLOTS:
    void firstStartShowsSpinnerThenOnboardingThenModePicker()
    {
        Harness h;
        h.start();
        // With stores that answer at once the spinner may already be gone.
        QVERIFY(h.router->route() == Route::Spinner || h.router->route() == Route::Onboarding);
        QTRY_COMPARE(h.router->route(), Route::Onboarding);
        QVERIFY(qobject_cast<OnboardingPage *>(h.router->screen()));
        auto *skip = h.router->screen()->findChild<QPushButton *>(QStringLiteral("skipButton"));
        skip->click();
        QTRY_COMPARE(h.router->route(), Route::ModePicker);
        // The route and the widget are awaited separately, as the screen may follow the route a
        // little later.
        QTRY_VERIFY(qobject_cast<ModePickerPage *>(h.router->screen()));
    }

    void storedStateChoosesTheFirstScreen_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("internalUrl");
        QTest::addColumn<QString>("externalUrl");
        QTest::addColumn<bool>("token");
        QTest::addColumn<Route>("expected");
        // The stored mode is matched exactly: "Server" is not "server", so it counts as no choice
        // and the picker appears despite the stored address.
        QTest::newRow("mode in another letter case") << "Server"
                                                     << ""
                                                     << "https://a.example" << false << Route::ModePicker;
        QTest::newRow("server without addresses") << "server"
                                                  << ""
                                                  << "" << false << Route::ServerSetup;
        // Either address is enough. With only the external one set and no token, the route is the
        // login, not the server setup.
        QTest::newRow("only an external address") << "server"
                                                  << ""
                                                  << "https://a.example" << false << Route::Login;
        // The same kind of server set-up with a token leads to the lock screen instead of the
        // login.
        QTest::newRow("stored token starts locked") << "server"
                                                    << "https://a.example"
                                                    << "" << true << Route::LockScreen;
        QTest::newRow("local vault without salt") << "standalone"
                                                  << ""
                                                  << "" << false << Route::LocalAuthGate;
    }
    void storedStateChoosesTheFirstScreen()
    {
        QFETCH(QString, mode);
        QFETCH(QString, internalUrl);
        QFETCH(QString, externalUrl);
        QFETCH(bool, token);
        QFETCH(Route, expected);
        Harness h;
        h.store.setSetting("onboarding_done", "true");
        h.store.setSetting("vault_mode", mode);
        // An empty column leaves the setting absent rather than storing an empty text.
        if (!internalUrl.isEmpty())
            h.store.setSetting("server_internal_url", internalUrl);
        if (!externalUrl.isEmpty())
            h.store.setSetting("server_external_url", externalUrl);
        // The token goes to the keychain, not to the settings, and the write is finished before
        // start() reads it.
        if (token) {
            const QString key = QStringLiteral("sv_access_token");
            const QString value = QStringLiteral("A");
            awaitTask(h.store.keychain->write(key, value));
        }
        h.start();
        QTRY_COMPARE(h.router->route(), expected);
        // The route is only a value; for these two the widget shown is checked as well.
        if (expected == Route::Login)
            QVERIFY(qobject_cast<LoginPage *>(h.router->screen()));
        if (expected == Route::LockScreen)
            QVERIFY(qobject_cast<LockScreen *>(h.router->screen()));
    }

    void settingsFromTheLoginPageResetToTheServerSetup()
    {
        Harness h;
        h.store.setSetting("onboarding_done", "true");
        h.store.setSetting("vault_mode", "server");
        h.store.setSetting("server_internal_url", "https://a.example");
        h.start();
        QTRY_COMPARE(h.router->route(), Route::Login);
        h.router->screen()->findChild<QToolButton *>(QStringLiteral("settingsButton"))->click();
        // The settings page is a child of the login screen, present as soon as the click returns.
        // The guarded pointer turns null when the page is deleted, which is checked after the
        // reset.
        QPointer<SettingsPage> settings = h.router->screen()->findChild<SettingsPage *>();
        QVERIFY(settings && !settings->isHidden());
        settings->findChild<QPushButton *>(QStringLiteral("resetButton"))->click();
        QDialog *confirm = nullptr;
        // The confirmation may open after the click has returned, so the search is repeated until
        // it finds the dialog.
        QTRY_VERIFY((confirm = settings->findChild<QDialog *>(QStringLiteral("resetConfirm"))) != nullptr);
        confirm->findChild<QPushButton *>(QStringLiteral("confirm"))->click();
        // Resetting drops the address, so the router arrives where a server mode without addresses
        // does in the table above.
        QTRY_COMPARE(h.router->route(), Route::ServerSetup);
        QVERIFY(!settings);
        // The setting must be gone altogether; an empty text would not equal the empty optional.
        QCOMPARE(h.store.setting("server_internal_url"), std::optional<QString>());
    }
};

OLVARIN_TEST(TestAppEntryPoint)
#include "tst_app_entry_point.moc"
