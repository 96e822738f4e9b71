// Feeds arbitrary bytes, decoded as UTF-8 the way the import page decodes a file, to the CSV
// reader and to the format detection and importers behind the import page.
#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_parser.h"
#include "features/import/data/vault_csv_importer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList records = splitCsvLinesRespectingQuotes(normalizeCsvInput(text));
    if (!records.isEmpty()) {
        const QHash<QString, int> header = csvHeaderIndex(parseCsvLine(records.first()));
        for (const QString &record : records) {
            const QStringList fields = parseCsvLine(record);
            for (auto it = header.cbegin(); it != header.cend(); ++it)
                csvCellOrEmpty(header, fields, it.key());
        }
    }
    try {
        const VaultCsvImportResult result = VaultCsvImporter::parse(text);
        if (result.skipped < 0 || result.items.size() + result.skipped > records.size())
            __builtin_trap();
        for (const VaultItem &item : result.items) {
            if (item.name.isEmpty())
                __builtin_trap();
        }
    } catch (const CsvFormatError &) {
        // Expected for input that is not one of the formats.
    }
    return 0;
}
