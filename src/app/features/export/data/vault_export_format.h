#pragma once

#include "features/vault/domain/vault_item.h"

#include <QByteArray>
#include <QString>

class OrderedJson;

// The plain export formats, one item at a time, so that a writer can stream them to a file.
namespace VaultExportFormat {

// The JSON document is this head, the items' objects joined by commas, and the tail.
inline constexpr char kJsonHead[] = R"({"encrypted":false,"items":[)";
inline constexpr char kJsonTail[] = "]}";
OrderedJson itemToJson(const VaultItem &item);

// The CSV header line, with its line feed.
extern const QByteArray kCsvHeader;
// One item's CSV line, with its line feed.
QByteArray csvLine(const VaultItem &item);
// A field as CSV writes it: quoted, with inner quotes doubled, when it holds a comma, a double
// quote, a line feed or a carriage return; otherwise unchanged.
QString csvField(const QString &value);

} // namespace VaultExportFormat
