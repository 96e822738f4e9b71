#include "core/l10n/locale_format.h"

#include "l10n/app_localizations.h"

#include <QDateTime>
#include <QKeySequence>
#include <QLocale>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <memory>

namespace {

QLocale localeOf(const AppLocalizations &l)
{
    return QLocale(l.catalogueLocale());
}

// Several languages' short formats carry a two-digit year, which reads as a different century
// for dates far off (expiry dates, old devices).
QString fourDigitYear(QString format)
{
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString dateAndTime(const AppLocalizations &l, const QDateTime &time, bool seconds)
{
    const QLocale locale = localeOf(l);
    const QDateTime local = time.toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // The long time format would add the zone's name; seconds go after the minutes instead.
    if (seconds)
        timeFormat.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return LocaleFormat::date(l, local.date()) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
}

// A card shows its expiry with a two-digit month ("07/2030") in every language; some languages'
// patterns give the month as it is counted ("7/2030"). Quoted literal text is left alone.
icu::UnicodeString twoDigitMonth(const icu::UnicodeString &pattern)
{
    icu::UnicodeString out;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        const bool month = !quoted && (c == u'M' || c == u'L');
        const bool alone = month && (i == 0 || pattern.charAt(i - 1) != c)
                           && (i + 1 == pattern.length() || pattern.charAt(i + 1) != c);
        out.append(c);
        if (alone)
            out.append(c);
    }
    return out;
}

} // namespace

namespace LocaleFormat {

QString date(const AppLocalizations &l, const QDate &date)
{
    const QLocale locale = localeOf(l);
    return locale.toString(date, fourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
}

QString dateTime(const AppLocalizations &l, const QDateTime &time)
{
    return dateAndTime(l, time, false);
}

QString dateTimeWithSeconds(const AppLocalizations &l, const QDateTime &time)
{
    return dateAndTime(l, time, true);
}

QString monthYear(const AppLocalizations &l, int month, int year)
{
    if (month < 1 || month > 12)
        return {};
    // Qt has no month-and-year format of a language; ICU's pattern generator picks the one the
    // language's own data gives for a numeric month and year.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(l.catalogueLocale().toLatin1().constData());
    const std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status))
        return QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString(u"yyyyMM"),
                                                                UDATPG_MATCH_ALL_FIELDS_LENGTH, status);
    const icu::SimpleDateFormat format(twoDigitMonth(pattern), locale, status);
    calendar->clear();
    calendar->set(year, month - 1, 1);
    icu::UnicodeString text;
    format.format(*calendar, text, nullptr, status);
    if (U_FAILURE(status))
        return QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString number(const AppLocalizations &l, qint64 value)
{
    return localeOf(l).toString(value);
}

QString percent(const AppLocalizations &l, int value)
{
    // Qt knows the percent sign but not where a language puts it, nor its no-break space.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(
                                        icu::Locale(l.catalogueLocale().toLatin1().constData()))
                                        .unit(icu::MeasureUnit::getPercent())
                                        .formatInt(value, status)
                                        .toString(status);
    if (U_FAILURE(status))
        return QString::number(value) + QLatin1Char('%');
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString dataSize(const AppLocalizations &l, qint64 bytes)
{
    // Below a kilobyte Qt counts in its own words, which say "705 Bytes" where German writes
    // "705 Byte": the catalogue's plural gives them.
    constexpr qint64 kKilobyte = 1024;
    if (bytes < kKilobyte)
        return l.dataSizeBytes(static_cast<int>(std::max<qint64>(bytes, 0)));
    return localeOf(l).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString keys(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

} // namespace LocaleFormat
