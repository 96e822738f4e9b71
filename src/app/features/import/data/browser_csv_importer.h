#pragma once

#include "features/import/data/csv_import_result.h"

#include <QHash>
#include <QString>
#include <QStringList>

class CsvRow;

// Reads the password exports of Chrome (Edge, Brave), Firefox, Safari and LastPass; every row
// becomes a login, except LastPass's secure notes.
class BrowserCsvImporter
{
public:
    // Not for DetectedCsvFormat::Bitwarden (BitwardenCsvImporter reads that).
    explicit BrowserCsvImporter(DetectedCsvFormat format);

    // Fails with CsvFormatError "csv_empty_header" or "csv_missing_column_" + a column name.
    CsvImportParseResult parse(const QString &text) const;

    // The host of a URL, or the text itself when it has none.
    static QString hostFromUrl(const QString &url);

private:
    // Every column of the list must be present.
    static void requireAny(const QHash<QString, int> &header, const QStringList &columns);
    void requireColumns(const QHash<QString, int> &header) const;
    std::optional<VaultItem> rowToItem(const CsvRow &row) const;
    static std::optional<VaultItem> chromeRow(const CsvRow &row);
    static std::optional<VaultItem> firefoxRow(const CsvRow &row);
    static std::optional<VaultItem> safariRow(const CsvRow &row);
    static std::optional<VaultItem> lastPassRow(const CsvRow &row);

    DetectedCsvFormat m_format;
};
