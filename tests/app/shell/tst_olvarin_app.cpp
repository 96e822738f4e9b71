#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "features/auth/domain/vault_session.h"
#include "features/tray/domain/tray_service.h"
#include "features/tray/presentation/tray_controller.h"
#include "shell/app_entry_point.h"
#include "shell/olvarin_app.h"
#include "support/fake_tray_icon.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QtTest>

class TestOlvarinApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routerSitsInTheTrayControllerAndTheStoredThemeIsApplied()
    {
        TestStorage store;
        store.setSetting("theme_mode", "light");
        FakeTrayIcon *icon = nullptr;
        ProviderContainer container(withFeatureWiring(
            std::vector<Override>{secureStorageProvider.overrideWithValue(store.storage),
                                  vaultSessionProvider.overrideWithValue(std::make_shared<NoVaultSession>()),
                                  trayServiceProvider.overrideWith([&icon](Ref &ref) {
                                      auto fake = std::make_unique<FakeTrayIcon>();
                                      icon = fake.get();
                                      return makeTrayService(ref, std::move(fake));
                                  })}));
        OlvarinApp app(container);
        QCOMPARE(app.windowTitle(), QStringLiteral("Olvarin"));
        QCOMPARE(app.trayController()->child(), app.entryPoint());
        QVERIFY(app.entryPoint()->isVisibleTo(&app));

        const QColor light = AppTheme::schemeFor(false).surface;
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), light);
        QCOMPARE(app.themeTransition()->isDark(), false);
        // The menu appears once the first frame has passed, in its locked form.
        QTRY_VERIFY(icon && icon->visible);
        QCOMPARE(icon->keys(), (QStringList{"open", "-", "-", "quit"}));
    }
};

OLVARIN_TEST(TestOlvarinApp)
#include "tst_olvarin_app.moc"
