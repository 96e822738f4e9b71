#pragma once

#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/sync_response.h"

#include <QByteArray>
#include <QList>

// A sync answer's JSON text as the sync works with it: the records, what an update sends back of
// each item beyond its record (CipherWriteExtras), and, for a fetched answer, the rows the offline
// store keeps.
struct ParsedSyncAnswer
{
    SyncResponse response;
    QList<QByteArray> writeExtras;
    CachedAnswerRows rows; // empty unless asked for
};

namespace SyncAnswerReader {

// A vault's item list is read in slices of its text on the pool's threads, so no thread reads the
// whole answer while the others wait, and no tree of the whole answer is ever held; each item
// straight from its text where it can be (CompactItemReader), else as a tree of its own.
// Whatever the text, the result, and the failure when it does not read, are those of readWhole:
// a text the slices cannot be cut from cleanly is read whole.
ParsedSyncAnswer read(const QByteArray &json, bool withRows, qsizetype sliceSize = 250);

// The answer decoded as one tree and read item after item.
ParsedSyncAnswer readWhole(const QByteArray &json, bool withRows);

// An answer the offline store kept (without rows of its own), read from its rows as `read` reads
// a fetched answer's text, with the same result or failure as reading the rows' text put
// together: a vault's text is never assembled in one piece only to be cut up again.
ParsedSyncAnswer readRows(const CachedAnswerRows &stored, qsizetype sliceSize = 250);

} // namespace SyncAnswerReader
