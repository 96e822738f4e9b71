#pragma once

#include "foundation/state/state.h"

#include <QString>

#include <optional>

// The chosen interface language (a language code only), or none to follow the system.
class LocaleNotifier : public AsyncNotifier<std::optional<QString>>
{
public:
    QCoro::Task<> setLocale(std::optional<QString> languageCode);

    // The language code in its current form: deprecated subtags read as their successors.
    static QString canonicalLanguageCode(const QString &code);

protected:
    QCoro::Task<std::optional<QString>> build() override;
};

inline const AsyncNotifierProvider<LocaleNotifier> localeProvider;
