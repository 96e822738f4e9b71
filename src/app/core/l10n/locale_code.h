#pragma once

#include <QString>

class QLocale;

// The language subtag of a locale name ("pt_BR", "de-DE", "fr"), with deprecated subtags
// replaced ("iw" becomes "he", "in" "id", ...). Case is kept: comparisons are exact.
QString languageSubtag(const QString &localeName);

// A locale's text form: its language code, then its script and country codes where present,
// joined by "_".
QString localeText(const QLocale &locale);

// The locale whose formats and Qt texts a catalogue's window follows, its country included where
// the bare language would stand for another one: the Portuguese catalogue is worded as European
// Portuguese ("pt_PT"), where the bare "pt" is Brazilian in Qt's data. Plural forms are not
// chosen by it but by the catalogue's language code.
QString catalogueRegionLocale(const QString &catalogueLocale);
