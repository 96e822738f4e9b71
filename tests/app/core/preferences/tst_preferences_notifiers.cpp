/*
 * Checks how the theme, language and compact-view preferences pass between their notifiers and the
 * stored settings. Each test gives a ProviderContainer a TestStorage as its secure storage, so it
 * can plant a text before the first load or look at the key once a notifier's task has ended.
 * Reading the provider from the same container then shows whether the published value agrees with
 * the stored one.
 */
#include "core/preferences/compact_view_notifier.h"
#include "core/preferences/locale_notifier.h"
#include "core/preferences/theme_notifier.h"
#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestPreferencesNotifiers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedThemeText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("dark") << "dark" << ThemeMode::Dark;
        QTest::newRow("light") << "light" << ThemeMode::Light;
        // The match is exact, so "Dark" is treated like an unknown word and gives System.
        QTest::newRow("other case") << "Dark" << ThemeMode::System;
        QTest::newRow("word") << "blue" << ThemeMode::System;
        QTest::newRow("absent") << QString() << ThemeMode::System;
    }
    void storedThemeText()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeMode, expected);
        TestStorage store;
        // A null text stands for a key that was never written, which is not the same as one
        // holding empty text.
        if (!stored.isNull())
            store.setSetting("theme_mode", stored);
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QCOMPARE(awaitTask(container.future(themeModeProvider)), expected);
    }

    void settingTheThemeWritesBeforePublishing()
    {
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        awaitTask(container.future(themeModeProvider));
        // System is already the current value here, and it must be written all the same: choosing
        // the default leaves "system" in the store, not a missing key.
        awaitTask(container.read(themeModeProvider.notifier).setTheme(ThemeMode::System));
        QCOMPARE(store.setting("theme_mode"), std::optional<QString>("system"));
        awaitTask(container.read(themeModeProvider.notifier).setTheme(ThemeMode::Dark));
        QCOMPARE(store.setting("theme_mode"), std::optional<QString>("dark"));
        QCOMPARE(container.read(themeModeProvider).value(), ThemeMode::Dark);
    }

    void languageChoiceAndSystemLanguage()
    {
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QCOMPARE(awaitTask(container.future(localeProvider)), std::optional<QString>());
        auto &notifier = container.read(localeProvider.notifier);
        awaitTask(notifier.setLocale(QStringLiteral("it")));
        QCOMPARE(store.setting("preferred_locale"), std::optional<QString>("it"));
        // "iw" is the old ISO code for Hebrew; it is stored under its present form "he".
        awaitTask(notifier.setLocale(QStringLiteral("iw")));
        QCOMPARE(store.setting("preferred_locale"), std::optional<QString>("he"));
        // No locale means following the system language, and that is kept as a missing key, as on
        // a first start.
        awaitTask(notifier.setLocale(std::nullopt));
        QCOMPARE(store.setting("preferred_locale"), std::optional<QString>());
        QCOMPARE(container.read(localeProvider).value(), std::optional<QString>());
    }

    void compactViewToggles()
    {
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QCOMPARE(awaitTask(container.future(compactViewProvider)), false);
        awaitTask(container.read(compactViewProvider.notifier).toggle());
        QCOMPARE(store.setting("compact_view"), std::optional<QString>("true"));
        QCOMPARE(container.read(compactViewProvider).value(), true);
        // Switching off writes "false" and does not delete the key, although a missing key also
        // reads as false.
        awaitTask(container.read(compactViewProvider.notifier).toggle());
        QCOMPARE(store.setting("compact_view"), std::optional<QString>("false"));
    }
};

OLVARIN_TEST_GUILESS(TestPreferencesNotifiers)
#include "tst_preferences_notifiers.moc"
