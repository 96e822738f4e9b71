/*
 * Converts between locale names, their language part and the locale a catalogue's formats follow,
 * by text rules and Qt's code tables.
 */
#include "core/l10n/locale_code.h"

#include <QHash>
#include <QLocale>

QString languageSubtag(const QString &localeName)
{
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // Cutting at "_" and then at "-" handles mixed names: "zh-Hant_TW" becomes "zh-Hant", then
    // "zh". A name with neither separator stays whole, and a subtag that is not deprecated is
    // returned unchanged.
    QString language = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return deprecated.value(language, language);
}

QString catalogueRegionLocale(const QString &catalogueLocale)
{
    return catalogueLocale == QLatin1String("pt") ? QStringLiteral("pt_PT") : catalogueLocale;
}

QString localeText(const QLocale &locale)
{
    QStringList parts{QLocale::languageToCode(locale.language())};
    if (locale.script() != QLocale::AnyScript)
        parts.append(QLocale::scriptToCode(locale.script()));
    if (locale.territory() != QLocale::AnyTerritory)
        parts.append(QLocale::territoryToCode(locale.territory()));
    return parts.join(QLatin1Char('_'));
}
