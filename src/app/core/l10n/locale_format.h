#pragma once

#include <QString>

class AppLocalizations;
class QDate;
class QDateTime;
class QKeySequence;

// Dates, numbers, byte sizes and key names as the catalogue's language writes them. Every screen
// formats through here so that a German window never shows an English date or "Ctrl".
namespace LocaleFormat {

// The short numeric date of the language, always with the four-digit year ("05.03.2027").
QString date(const AppLocalizations &l, const QDate &date);
// date() of the local time, then the language's short time ("05.03.2027 14:07").
QString dateTime(const AppLocalizations &l, const QDateTime &time);
// The same with seconds, for records where the order within a minute matters.
QString dateTimeWithSeconds(const AppLocalizations &l, const QDateTime &time);
// A month of a year, numeric, as the language writes it on a card's expiry, the month always
// with two digits ("07/2030", "07.2030"); none for a month outside 1 to 12.
QString monthYear(const AppLocalizations &l, int month, int year);
QString number(const AppLocalizations &l, qint64 value);
// A share in percent with the language's sign and spacing ("58%", "58 %").
QString percent(const AppLocalizations &l, int value);
// Bytes in units of 1024 with one decimal and the language's unit names ("1,5 KB").
QString dataSize(const AppLocalizations &l, qint64 bytes);
// Key names as the toolkit translates them for the current language ("Strg+F").
QString keys(const QKeySequence &sequence);

} // namespace LocaleFormat
