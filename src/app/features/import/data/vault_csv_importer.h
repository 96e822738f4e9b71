#pragma once

#include "features/import/data/csv_import_result.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which program wrote a CSV file, judged by the names of its header fields.
std::optional<DetectedCsvFormat> detectCsvFormat(const QStringList &headerFields);

// The entry point of the CSV import: detects the format and reads the rows with its importer.
// Pure computation on the decoded file text.
class VaultCsvImporter
{
public:
    static std::optional<DetectedCsvFormat> detect(const QString &text);
    // Fails with CsvFormatError "csv_format_unknown", or with the failure of the format's importer.
    static VaultCsvImportResult parse(const QString &text);
};
