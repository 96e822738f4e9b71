#pragma once

#include <QString>

enum class PluralForm { Zero, One, Other };

// The form of a plural message for count in the catalogue's language: the zero form for 0 when
// the message has one, the one form for 1, otherwise the CLDR cardinal category of the catalogue's
// language code (category one gives the one form, zero the zero form where there is one, every
// other category the other form). The rule is the language's, not a country's: "pt" takes the one
// form for 0 as French does, whichever country's wording the Portuguese texts use.
PluralForm pluralForm(const QString &catalogueLocale, int count, bool hasZeroForm);
