#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "features/auth/domain/account_vault.h"
#include "features/tray/domain/tray_service.h"
#include "features/tray/presentation/tray_controller.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/presentation/settings_widgets.h"
#include "shell/app_entry_point.h"
#include "shell/default_settings_page_links.h"
#include "shell/olvarin_app.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "support/await_task.h"
#include "support/fake_tray_icon.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QApplication>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <cstdlib>

namespace {

// What the screen shows at a point of the widget: what was painted last, not a fresh rendering.
QColor colourShownAt(QWidget *widget, QPoint point)
{
    QWidget *window = widget->window();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    // The grab is measured in device pixels while the point is in logical ones: at a ratio of 2,
    // window point (10, 5) is read at pixel (20, 10).
    return shot.pixelColor(widget->mapTo(window, point) * shot.devicePixelRatio());
}

// Allows each channel to be off by 2, so a grab that rounds 30 to 32 still matches and 33 does
// not. Alpha is not compared.
bool closeColours(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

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
                                  accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>()),
                                  trayServiceProvider.overrideWith([&icon](Ref &ref) {
                                      // The service takes ownership of the fake, so only a raw
                                      // pointer is kept for the checks. It stays null until the
                                      // provider is first built, hence the null test before
                                      // `visible` is read below.
                                      auto fake = std::make_unique<FakeTrayIcon>();
                                      icon = fake.get();
                                      return makeTrayService(ref, std::move(fake));
                                  })}));
        // Declared after the container it runs on, so it is destroyed first.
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

    // The page where the theme or the language is chosen follows the choice at once, as every
    // other open page does: its background and cards turn dark, its texts change language.
    void theSettingsPageFollowsAChoiceMadeOnIt()
    {
        TestStorage store;
        store.setSetting("theme_mode", "light");
        ProviderContainer container(withFeatureWiring(
            std::vector<Override>{secureStorageProvider.overrideWithValue(store.storage),
                                  accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>()),
                                  trayServiceProvider.overrideWith([](Ref &ref) {
                                      return makeTrayService(ref, std::make_unique<FakeTrayIcon>());
                                  })}));
        OlvarinApp app(container);
        app.resize(1000, 800);
        app.show();
        // The colours are grabbed from the screen, so the window has to be exposed before any of
        // them means something.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTRY_COMPARE(QApplication::palette().color(QPalette::Window), AppTheme::schemeFor(false).surface);
        QTRY_VERIFY(app.entryPoint()->screen());
        // The vault mode is settled before the page opens, so the page does not start on a mode
        // still loading.
        awaitTask(container.future(vaultModeProvider));
        SettingsPage *page = SettingsPage::open(app.entryPoint()->screen(), container, defaultSettingsPageLinks());
        auto *appearance = page->findChild<QWidget *>("appearanceSection");
        auto *card = appearance->findChild<SettingsCard *>();
        // Beside the section's header, where the background shows.
        auto *header = appearance->findChild<SettingsSectionHeader *>();
        // Four pixels in from the header's right edge, at half its height.
        const QPoint ground(header->width() - 4, header->height() / 2);
        // Sampled 2 pixels below the card's top edge, at mid-width. Polling gives the page time to
        // paint.
        QTRY_VERIFY(closeColours(colourShownAt(card, QPoint(card->width() / 2, 2)),
                                 AppTheme::schemeFor(false).surfaceContainerLow));
        // Lightness runs from 0 to 255, so 128 splits light from dark without tying the check to
        // an exact background colour.
        QVERIFY(colourShownAt(header, ground).lightness() > 128);

        page->findChild<QRadioButton *>("themeDark")->click();
        QTRY_COMPARE(store.setting("theme_mode"), std::optional<QString>("dark"));
        // Waits for the switch to finish as well: a colour taken while it still runs need not be
        // the final one.
        QTRY_VERIFY(app.themeTransition()->isDark() && !app.themeTransition()->isSwitching());
        const QColor darkCard = AppTheme::schemeFor(true).surfaceContainerLow;
        QTRY_VERIFY2(closeColours(colourShownAt(card, QPoint(card->width() / 2, 2)), darkCard),
                     qPrintable(colourShownAt(card, QPoint(card->width() / 2, 2)).name() + " where a dark card is "
                                + darkCard.name()));
        // A single look is enough here, because the card was already seen dark on the screen.
        QVERIFY2(colourShownAt(header, ground).lightness() < 128, qPrintable(colourShownAt(header, ground).name()));

        // The header found before the click is asked for its new title, so the open page has to
        // change its texts in place, not be rebuilt.
        page->findChild<QRadioButton *>("language_it")->click();
        QTRY_COMPARE(header->title(), QStringLiteral("Aspetto"));
    }
};

OLVARIN_TEST(TestOlvarinApp)
#include "tst_olvarin_app.moc"
