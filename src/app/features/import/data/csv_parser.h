#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Reading CSV text into records and fields. Nothing here fails: malformed quoting is read by
// fixed rules (a quote that never closes runs to the end of the text) instead of being rejected,
// so that a file from any exporter yields what can be read from it.

// The Unicode White_Space characters and the byte-order mark.
bool isCsvWhiteSpace(QChar c);
// The text without white space (as above) at either end.
QString trimCsvWhiteSpace(const QString &text);
bool isCsvBlank(const QString &text);

// The whole file text without outer white space and without a leading byte-order mark.
QString normalizeCsvInput(const QString &text);
// Record texts in file order; line breaks inside quotes stay in their record. Empty records
// before the first non-empty one are dropped, later ones are kept as empty texts. With
// `maxRecords`, the walk stops once that many records were found.
QStringList splitCsvLinesRespectingQuotes(const QString &text, qsizetype maxRecords = -1);
// The fields of one record, quotes removed and doubled quotes undone.
QStringList parseCsvLine(const QString &line);
// Header name (trimmed, lower-cased) to its column; a later column of the same name wins.
QHash<QString, int> csvHeaderIndex(const QStringList &headerFields);
// The record's untrimmed field under that header name, or the empty text.
QString csvCellOrEmpty(const QHash<QString, int> &header, const QStringList &fields, const QString &name);
