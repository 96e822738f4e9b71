#pragma once

#include "features/server_vault/domain/server_vault_state.h"

#include <QStringList>

// Where a write sent items: to the trash, out of it, or away for good.
enum class ItemFate { Trashed, Restored, Removed };

// The change that moves the shells and decrypted items of `ids` to the trash at `now` (until the
// next sync gives the server's date), out of it, or removes them.
ServerVaultChange itemFateChange(const QStringList &ids, ItemFate fate, const QDateTime &now);
