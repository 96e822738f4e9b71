#pragma once

#include "features/vault/domain/vault_item.h"

#include <QString>

// What a search of the local vault compares a query against: the item's name, notes and, for an
// item with login details, username and URIs, lower-cased, each followed by a zero character,
// which no typed query holds, so that no match spans two texts.
QString standaloneSearchText(const VaultItem &item);
