/*
 * Settles which language the catalogue is loaded for, comparing only language codes.
 */
#include "core/l10n/locale_resolution.h"

#include "core/l10n/locale_code.h"
#include "l10n/app_localizations.h"

QString resolveAppLocale(const QString &preferred, const QStringList &systemLocales)
{
    const QStringList supported = AppLocalizationsDelegate::supportedLocales();
    // The code is only tested, not returned: with "de" supported, a preferred "de_AT" comes back
    // as "de_AT", region kept.
    if (!preferred.isEmpty() && supported.contains(languageSubtag(preferred)))
        return preferred;
    if (systemLocales.isEmpty())
        return QStringLiteral("en");
    const QString language = languageSubtag(systemLocales.first());
    for (const QString &candidate : supported) {
        if (candidate == language)
            return candidate;
    }
    return QStringLiteral("en");
}
