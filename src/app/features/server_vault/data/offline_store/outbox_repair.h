#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

struct sqlite3;

// Damage to the outbox, the small file of the changes not yet delivered, is looked for when it
// opens; what can still be read of a damaged one goes into a new file that takes its place.

// Throws DetailedException "storage_corrupt" when the open file fails SQLite's quick check or a
// row of its tables does not read to its end. Reads only: nothing is written into a damaged file.
void checkOutboxFile(sqlite3 *handle);

// A new file, made beside the damaged one, that holds every entry which could still be read.
struct OutboxReplacement
{
    QString path;
    // The owner and item of each entry carried over: their changes now wait in the new file.
    QList<std::pair<QString, QString>> carried;
};

// Reads the damaged outbox at `path` as far as it can, both ways round a damaged page, and writes
// the entries into a new file set up by `setUp` (which gives the new file's token). The damaged
// file stays where it is until putInPlace.
OutboxReplacement carryReadableEntries(const QString &path, const std::function<void(sqlite3 *)> &setUp);

// The new file takes the damaged one's place in one step; the damaged file and its journal are
// wiped, not merely unlinked, as they hold encrypted changes.
void putInPlace(const OutboxReplacement &replacement, const QString &path);

// Files an earlier replacement cut short left beside the outbox: wiped.
void wipeOutboxLeftovers(const QString &path);
