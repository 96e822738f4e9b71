/*
 * Recognises which program wrote a CSV file from its header and has the matching importer read the
 * rows. parse() runs detect() first, and detect() leaves the choice to detectCsvFormat().
 */
#include "features/import/data/vault_csv_importer.h"

#include "features/import/data/bitwarden_csv_importer.h"
#include "features/import/data/browser_csv_importer.h"
#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_parser.h"

#include <QSet>

// Names are compared trimmed and in lower case, in any column order. The order of the tests
// matters: a header with url, password, name and grouping fits both LastPass and Chrome, so the
// loosest test, Chrome, comes last.
std::optional<DetectedCsvFormat> detectCsvFormat(const QStringList &headerFields)
{
    QSet<QString> names;
    for (const QString &field : headerFields)
        names.insert(trimCsvWhiteSpace(field).toLower());
    const auto has = [&](const char *name) { return names.contains(QLatin1String(name)); };
    if (has("httprealm") || has("formactionorigin") || has("timepasswordchanged"))
        return DetectedCsvFormat::Firefox;
    if (has("type") && has("name"))
        return DetectedCsvFormat::Bitwarden;
    if (has("grouping") && has("url") && has("password"))
        return DetectedCsvFormat::LastPass;
    // A header with both title and name is left to the Chrome test below.
    if (has("title") && has("url") && has("password") && !has("name"))
        return DetectedCsvFormat::Safari;
    if (has("name") && has("url") && has("password"))
        return DetectedCsvFormat::Chrome;
    return std::nullopt;
}

std::optional<DetectedCsvFormat> VaultCsvImporter::detect(const QString &text)
{
    const QString normalized = normalizeCsvInput(text);
    if (normalized.isEmpty())
        return std::nullopt;
    // Only the header is needed: the walk stops at its end.
    const QStringList records = splitCsvLinesRespectingQuotes(normalized, 1);
    if (records.isEmpty())
        return std::nullopt;
    const QStringList header = parseCsvLine(records.first());
    if (header.isEmpty())
        return std::nullopt;
    return detectCsvFormat(header);
}

// The importer gets the whole original text, header included, and not the normalised copy that
// detect() worked on.
VaultCsvImportResult VaultCsvImporter::parse(const QString &text)
{
    const std::optional<DetectedCsvFormat> format = detect(text);
    if (!format)
        throw CsvFormatError(QStringLiteral("csv_format_unknown"));
    const CsvImportParseResult rows = *format == DetectedCsvFormat::Bitwarden ? BitwardenCsvImporter().parse(text)
                                                                              : BrowserCsvImporter(*format).parse(text);
    return VaultCsvImportResult{*format, rows.items, rows.skipped};
}
