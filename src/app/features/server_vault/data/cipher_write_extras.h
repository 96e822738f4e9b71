#pragma once

#include "features/server_vault/data/sync_response.h"

#include <QByteArray>
#include <QJsonObject>

// An update sends back, as the server sent them, a few values that an item's record does not
// hold: the password history, stored passkeys, each address's match rule and checksum. Only
// these are kept of the item's JSON object, as compact JSON
// (nothing for most items); the record holds every other value the update reads. Keeping the
// whole objects would hold every cipher string of the vault twice.
namespace CipherWriteExtras {

// Empty when the item carries none of them.
QByteArray of(const QJsonObject &item);

// The item as an update reads it: the record's values under their camelCase keys, with `extras`
// back in their places. Read under either spelling, it gives what the server's object gave.
QJsonObject storedItem(const CipherItemRaw &raw, const QByteArray &extras);

} // namespace CipherWriteExtras
