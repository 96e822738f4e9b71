#pragma once

#include "features/vault/domain/vault_item.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The output of `op item list --format=json` as login items, in order. Fails with FormatError
// when it is not a JSON array of objects or a value read has another JSON type.
QList<VaultItem> onePasswordItemsFromJson(const QByteArray &json, const QDateTime &now);
