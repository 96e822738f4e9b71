/*
 * Shortens a count with ICU's number formatter for the catalogue's language.
 */
#include "core/l10n/compact_number.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

QString compactNumber(const QString &catalogueLocale, int value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(
                                        icu::Locale(catalogueLocale.toLatin1().constData()))
                                        .notation(icu::number::Notation::compactShort())
                                        .formatInt(value, status)
                                        .toString(status);
    // ICU calls do nothing once status holds an error, so this single check covers both steps; on
    // failure the plain digits are returned.
    if (U_FAILURE(status))
        return QString::number(value);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
