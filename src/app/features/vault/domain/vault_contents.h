#pragma once

#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item_map.h"
#include "features/vault/domain/vault_item_shell.h"

#include <QList>

// What the vault holds, apart from how the page filters or selects it. States share one such
// object until what the vault holds changes: a keystroke, a click on an item or a sync's figures
// make a new state around the same contents.
struct VaultContents
{
    QList<VaultItemShell> shells; // every item, trashed ones included
    VaultItemMap fullItems;       // the items decrypted so far
    QList<VaultFolder> folders;
    QList<VaultCollection> collections;
};
