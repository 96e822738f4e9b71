#pragma once

#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"

#include <QByteArray>
#include <QDateTime>

// The plaintext JSON of the local vault's records. Keys are written in a fixed order; readers
// of this format ignore keys they do not know. Besides the base keys the item record keeps the
// custom fields ("fields"), the SSH key ("sshKey") and the identity's "address3", so nothing the
// editor lets a user enter is lost.
QByteArray localItemToJson(const VaultItem &item);
// Throws LocalFormatError when the text is not an item record of the expected shape.
VaultItem localItemFromJson(const QByteArray &json);

QByteArray localFolderToJson(const VaultFolder &folder);
VaultFolder localFolderFromJson(const QByteArray &json);

// ISO-8601 with milliseconds, "Z" for UTC and no zone designator for local time.
QString localIsoDateTime(const QDateTime &dateTime);
