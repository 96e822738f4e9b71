/*
 * Runs the steps the CSV importers share. The text is normalised, split into records and indexed
 * by its header; after the caller's column check, each later record becomes a `CsvRow` for the
 * caller's row function. Exceptions from either callback pass through to the caller of
 * `parseCsvRows`.
 */
#include "features/import/data/csv_importer_frame.h"

#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_parser.h"

QString CsvRow::cell(const QString &column) const
{
    return csvCellOrEmpty(m_header, m_fields, column);
}

QString CsvRow::trimmed(const QString &column) const
{
    return trimCsvWhiteSpace(cell(column));
}

std::optional<QString> CsvRow::valueOrAbsent(const QString &column) const
{
    QString value = cell(column);
    // Blankness only decides presence: " ab " is returned with both spaces, "  " is absent.
    if (isCsvBlank(value))
        return std::nullopt;
    return value;
}

CsvImportParseResult parseCsvRows(const QString &text,
                                  const std::function<void(const QHash<QString, int> &)> &requireColumns,
                                  const std::function<std::optional<VaultItem>(const CsvRow &)> &toItem)
{
    CsvImportParseResult result;
    const QString normalized = normalizeCsvInput(text);
    // Text with no content gives an empty result before the column check, so it raises no
    // missing-column error.
    if (normalized.isEmpty())
        return result;
    const QStringList records = splitCsvLinesRespectingQuotes(normalized);
    if (records.isEmpty())
        return result;
    const QStringList headerFields = parseCsvLine(records.first());
    if (headerFields.isEmpty())
        throw CsvFormatError(QStringLiteral("csv_empty_header"));
    const QHash<QString, int> header = csvHeaderIndex(headerFields);
    requireColumns(header);
    result.items.reserve(records.size() - 1);
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QStringList fields = parseCsvLine(records.at(i));
        // A blank line has no fields and passes this test too; such rows count neither as items
        // nor as skipped.
        if (std::all_of(fields.cbegin(), fields.cend(), isCsvBlank))
            continue;
        // `CsvRow` only refers to `header` and `fields`, so the row function must not keep it
        // beyond the call.
        if (std::optional<VaultItem> item = toItem(CsvRow(header, fields)))
            result.items.append(std::move(*item));
        else
            ++result.skipped;
    }
    return result;
}

VaultItem newImportedItem(CipherType type, const QString &name)
{
    VaultItem item;
    item.type = type;
    item.name = name;
    // A placeholder; saving stamps the real time.
    item.revisionDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return item;
}
