#pragma once

#include "features/import/data/csv_import_result.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One data row with its header, as the row rules of the importers read it.
class CsvRow
{
public:
    CsvRow(const QHash<QString, int> &header, const QStringList &fields) : m_header(header), m_fields(fields) {}

    bool has(const QString &column) const { return m_header.contains(column); }
    // The cell as written (empty when the column or the cell is missing).
    QString cell(const QString &column) const;
    QString trimmed(const QString &column) const;
    // The cell as written, or absent when it holds nothing but white space. Values are stored
    // as the file has them: a password may begin or end with a space.
    std::optional<QString> valueOrAbsent(const QString &column) const;

private:
    const QHash<QString, int> &m_header;
    const QStringList &m_fields;
};

// The frame both importers share: header, required columns, then one call of `toItem` per
// data row with content; a row that gives no item counts as skipped. `requireColumns` throws
// CsvFormatError for the first column it misses.
CsvImportParseResult parseCsvRows(const QString &text,
                                  const std::function<void(const QHash<QString, int> &)> &requireColumns,
                                  const std::function<std::optional<VaultItem>(const CsvRow &)> &toItem);

// A fresh item of that type, as every importer builds it before filling it in.
VaultItem newImportedItem(CipherType type, const QString &name);
