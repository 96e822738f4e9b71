#pragma once

#include "core/preferences/theme_mode.h"
#include "foundation/state/state.h"

// The theme mode setting: "dark" and "light" exactly, anything else follows the system.
class ThemeNotifier : public AsyncNotifier<ThemeMode>
{
public:
    QCoro::Task<> setTheme(ThemeMode mode);

    static ThemeMode parse(const std::optional<QString> &stored);
    static QString storedText(ThemeMode mode);

protected:
    QCoro::Task<ThemeMode> build() override;
};

inline const AsyncNotifierProvider<ThemeNotifier> themeModeProvider;
