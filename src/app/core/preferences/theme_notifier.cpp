#include "core/preferences/theme_notifier.h"

#include "core/storage/secure_storage_service.h"

ThemeMode ThemeNotifier::parse(const std::optional<QString> &stored)
{
    if (stored == QStringLiteral("dark"))
        return ThemeMode::Dark;
    if (stored == QStringLiteral("light"))
        return ThemeMode::Light;
    return ThemeMode::System;
}

QString ThemeNotifier::storedText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

QCoro::Task<ThemeMode> ThemeNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    co_return parse(co_await storage.getThemeMode());
}

QCoro::Task<> ThemeNotifier::setTheme(ThemeMode mode)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    co_await storage.saveThemeMode(storedText(mode));
    setState(AsyncValue<ThemeMode>::data(mode));
}
