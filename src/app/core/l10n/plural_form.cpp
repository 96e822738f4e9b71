/*
 * Maps a count to one of three message forms, asking ICU only when the count alone does not
 * decide.
 */
#include "core/l10n/plural_form.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

PluralForm pluralForm(const QString &catalogueLocale, int count, bool hasZeroForm)
{
    if (count == 0 && hasZeroForm)
        return PluralForm::Zero;
    if (count == 1)
        return PluralForm::One;
    // ICU does nothing when handed a status that already holds a failure, so it must start as
    // success.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
        icu::Locale(catalogueLocale.toLatin1().constData()), UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status) || !rules)
        return PluralForm::Other;
    const icu::UnicodeString category = rules->select(int32_t(count));
    // Reached by French 0 without a zero form.
    if (category == icu::UnicodeString(u"one"))
        return PluralForm::One;
    if (category == icu::UnicodeString(u"zero") && hasZeroForm)
        return PluralForm::Zero;
    // Polish 3 ("few") ends here.
    return PluralForm::Other;
}
