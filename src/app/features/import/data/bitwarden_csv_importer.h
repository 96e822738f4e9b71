#pragma once

#include "features/import/data/csv_import_result.h"

#include <QString>

class CsvRow;

// Reads this application's own CSV export and Bitwarden-style exports (a "type" and a "name"
// column; the other columns by their lower-cased names).
class BitwardenCsvImporter
{
public:
    // Fails with CsvFormatError "csv_empty_header" or "csv_missing_column_" + "type" / "name".
    CsvImportParseResult parse(const QString &text) const;

    static CipherType parseType(const QString &word);

private:
    static std::optional<VaultItem> tryRowToItem(const CsvRow &row);
};
