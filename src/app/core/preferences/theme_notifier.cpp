/*
 * Translates the theme choice between its enum and the text kept in storage. A change is written
 * first and published afterwards, so a failed write leaves the published mode as it was.
 */
#include "core/preferences/theme_notifier.h"

#include "core/storage/secure_storage_service.h"

ThemeMode ThemeNotifier::parse(const std::optional<QString> &stored)
{
    // An optional without a value equals no text, so a missing setting falls through to System.
    // The comparison is case-sensitive, so "Dark" does too.
    if (stored == QStringLiteral("dark"))
        return ThemeMode::Dark;
    if (stored == QStringLiteral("light"))
        return ThemeMode::Light;
    return ThemeMode::System;
}

QString ThemeNotifier::storedText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::System: break;
    }
    // No branch of parse() names this text; it reads back as System through the fallback there.
    return QStringLiteral("system");
}

QCoro::Task<ThemeMode> ThemeNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto reading = storage.getThemeMode();
    const std::optional<QString> stored = co_await reading;
    co_return parse(stored);
}

QCoro::Task<> ThemeNotifier::setTheme(ThemeMode mode)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    const QString text = storedText(mode);
    auto writing = storage.saveThemeMode(text);
    co_await writing;
    setState(AsyncValue<ThemeMode>::data(mode));
}
