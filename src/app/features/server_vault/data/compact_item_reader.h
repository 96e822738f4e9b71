#pragma once

#include "features/server_vault/data/sync_response.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One item of a sync answer, or one row of the offline store, read from its compact JSON text
// straight into its record. No tree of it is built: a tree makes every value a UTF-16 string of
// its own before the record takes it, and a vault has hundreds of thousands of values.
struct CompactItem
{
    CipherItemRaw record;
    QByteArray writeExtras; // as CipherWriteExtras::of gives them
    QString rowId;          // the store's row keys, as CachedAnswerRows::row takes them
    QString rowRevision;
};

namespace CompactItemReader {

// The item as the tree reader reads it, or none where this reader leaves the text to the tree:
// space between tokens (read `compacted` text instead), a character outside printable ASCII, an escaped key, a value of a type
// the record does not take (the tree names the fault), a key the record reads given twice, a
// number that is not a plain integer where the record keeps one, attachments, and what an update
// sends back as received beyond the addresses' rules (password history, stored passkeys). Logins,
// notes, cards, identities and SSH keys as servers send them are read here.
std::optional<CompactItem> read(QByteArrayView text);

// The text with the space between its tokens dropped, a byte copy that keeps every string as it
// is: the same JSON, as a server that writes no spaces sends it. None where dropping a space
// would join two tokens into one (as in "[1 2]"), which is no JSON anyway.
std::optional<QByteArray> compacted(QByteArrayView text);

} // namespace CompactItemReader
