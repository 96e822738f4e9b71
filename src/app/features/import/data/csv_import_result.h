#pragma once

#include "features/vault/domain/vault_item.h"

#include <QList>

// The programs whose CSV exports are recognised; bitwarden also stands for this application's own.
enum class DetectedCsvFormat { Bitwarden, Chrome, Firefox, Safari, LastPass };

// What one format importer read: new items in row order and the rows that had content but
// gave no item.
struct CsvImportParseResult
{
    QList<VaultItem> items;
    int skipped = 0;
};

struct VaultCsvImportResult
{
    DetectedCsvFormat format = DetectedCsvFormat::Bitwarden;
    QList<VaultItem> items;
    int skipped = 0;
};
